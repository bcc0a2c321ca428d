// The argument block of the running script.
#include "engine/core/script_arguments.h"

ArgumentBlock CurrentArguments;

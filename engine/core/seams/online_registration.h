// Registers the online services' implementation (the asynchronous request list) at start-up.
#pragma once

void Online_RegisterServices();

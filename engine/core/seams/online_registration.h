// Registers the online services' implementation (the asynchronous request list) at start-up.
// Implemented by engine/online/ (online_registration.cpp).
#pragma once

void Online_RegisterServices();

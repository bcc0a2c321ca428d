// Step 11 of the library's set-up: RegExp exists as a name only. There is no matcher: calling or
// constructing RegExp, and its prototype's functions, throw "unimplemented function".
#pragma once

void JS_SetupRegExp();

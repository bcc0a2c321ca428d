// The skeleton built-ins: the calling instance's skeleton (tracks, mixes, skins, attachments,
// bones, the bounds outline) and skeletal sprites by index (drawing in a pose, the lists).
#pragma once

// Adds the 23 skeleton built-ins to the function table, in their fixed order.
void RegisterSkeletonFunctions();

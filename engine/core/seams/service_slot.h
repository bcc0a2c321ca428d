// A process-wide slot for the services that a later engine area offers to the areas below it.
// The later area registers its implementation at start-up; until then the interface's own
// defaults (the least behaviour that lets start-up and shutdown run) answer. Core's own: every
// seam beside this one keeps its interface in such a slot.
#pragma once

template <class Interface>
class ServiceSlot {
 public:
  Interface& Get() { return *current_; }
  // Null puts the defaults back.
  void Set(Interface* implementation) { current_ = implementation ? implementation : &defaults_; }

 private:
  Interface defaults_;
  Interface* current_ = &defaults_;
};

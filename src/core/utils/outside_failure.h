#pragma once

// Base of the errors that come from outside this program: a request that
// failed or was refused, an answer its model refused. They are the network's
// or the sender's doing, not a fault of this program, so the log gives them one
// line and no stack trace.
class OutsideFailure {
 public:
  virtual ~OutsideFailure() = default;
};

#pragma once

#include "api/expected.h"
#include "api/failure.h"

namespace api {

// What a service call gives: its value, or the failure that took its place.
template <class T>
using Result = Expected<T, Failure>;

}  // namespace api

#pragma once
// The constructors of the descriptors that take a pointer copy through this:
// a deep copy of the object, or a default one for null.

namespace Zorvalis::Configuration::detail {

template <class T>
T copyOrDefault(const T* source)
{
    return source != nullptr ? T(*source) : T();
}

} // namespace Zorvalis::Configuration::detail

#pragma once
// A list that owns its elements. Holders hand out the list itself, so that
// the settings dialogs can add and remove entries directly; a copy holds new
// copies of every element, in order. Null elements may be put in through
// the vector's own interface: copies and lookups skip them.

#include <memory>
#include <utility>
#include <vector>

namespace Zorvalis::Configuration {

template <class T>
class OwnedList : public std::vector<std::unique_ptr<T>> {
    using Base = std::vector<std::unique_ptr<T>>;

public:
    OwnedList() = default;
    OwnedList(const OwnedList& other) : Base()
    {
        this->reserve(other.size());
        for (const auto& element : other) {
            if (element) {
                this->push_back(std::make_unique<T>(*element));
            }
        }
    }
    OwnedList& operator=(const OwnedList& other)
    {
        if (this != &other) {
            OwnedList copy(other);
            Base::swap(copy);
        }
        return *this;
    }
    OwnedList(OwnedList&&) noexcept = default;
    OwnedList& operator=(OwnedList&&) noexcept = default;
    ~OwnedList() = default;

    // Appends and takes ownership; null is ignored.
    void add(std::unique_ptr<T> element)
    {
        if (element) {
            this->push_back(std::move(element));
        }
    }
};

} // namespace Zorvalis::Configuration

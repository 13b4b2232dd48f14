#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <utility>

// Configure-in-place helpers for any value:
//
//     auto label = bedrune::with(Label{}, [](Label& l) { l.text = "Hi"; });     // a changed copy
//     bedrune::apply(settings, [](const Settings& s) { use(s); });             // just a call
//     auto view = bedrune::then(View::create(), [](auto& v) { v->layout(); }); // the same object
//
// An exception thrown by the block passes through; `with` then drops its copy.
namespace bedrune {

// Changes a copy of the value and returns it; for a shared pointer the copy is the same object.
template <class T, std::invocable<T&> Block>
T with(T value, Block&& block) {
    std::invoke(block, value);
    return value;
}

// Calls the block with the value. (Not `do`: that is a keyword in C++.)
template <class T, std::invocable<const T&> Block>
void apply(const T& value, Block&& block) {
    std::invoke(block, value);
}

// Only for objects: calls the block with the object and returns the very same object.
template <class T, std::invocable<const std::shared_ptr<T>&> Block>
std::shared_ptr<T> then(std::shared_ptr<T> object, Block&& block) {
    std::invoke(block, std::as_const(object));
    return object;
}

}  // namespace bedrune

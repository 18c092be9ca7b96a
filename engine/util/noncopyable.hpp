/*
 * Empty base that stops derived classes being copied; its protected destructor prevents deletion
 * through it.
 */
#pragma once

namespace navgl {
namespace util {

class noncopyable {
public:
    noncopyable(const noncopyable&) = delete;
    noncopyable& operator=(const noncopyable&) = delete;

protected:
    constexpr noncopyable() = default;
    ~noncopyable() = default;
};

} // namespace util
} // namespace navgl

#pragma once

namespace parlon {

// While set, operations park their start; clearing it runs every parked start, in order, before
// the setter returns.
class RequestsPostpone {
public:
    virtual ~RequestsPostpone() = default;

    virtual bool shouldPostpone() const = 0;
    virtual void setShouldPostpone(bool shouldPostpone) = 0;
};

}  // namespace parlon

#pragma once

namespace facetta {

// A screen that can be busy: while processing it takes no picks.
class Processable {
public:
    virtual ~Processable() = default;

    virtual bool processing() const = 0;
    virtual void setProcessing(bool processing) = 0;
};

}  // namespace facetta

// Inputs made into host arrays, ready for a call through the loader.
#pragma once
#include <vector>

#include "host/loader.h"
#include "tests/support/core_problem.h"

namespace oxtest {

// The arrays of one call; `list` points into `owned`, in order.
struct Call {
    std::vector<ArrayPtr> owned;
    std::vector<const mxArray*> list;
    void set(size_t k, ArrayPtr a) {  // replaces input k
        list[k] = a.get();
        owned[k] = std::move(a);
    }
};

Call makeCall(const std::vector<Input>& inputs);
Call makeCall(std::vector<ArrayPtr> arrays);
// oxcore's 23 inputs for a problem, made.
Call coreCall(const CoreProblem& pb, double control0, double control1, const CoreForm& form = {});

}  // namespace oxtest

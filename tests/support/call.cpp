/*
 * Turns plain matrices or a whole problem into owned host arrays plus the pointer list that a call
 * takes.
 */
#include "tests/support/call.h"

#include <utility>

namespace oxtest {

Call makeCall(std::vector<ArrayPtr> arrays) {
    Call c;
    c.owned = std::move(arrays);
    // Read from c.owned, as the move has emptied arrays.
    for (const ArrayPtr& a : c.owned) c.list.push_back(a.get());
    return c;
}

Call makeCall(const std::vector<Input>& inputs) {
    std::vector<ArrayPtr> arrays;
    for (const Input& in : inputs) arrays.push_back(makeMatrix(in.m, in.n, in.v));
    return makeCall(std::move(arrays));
}

Call coreCall(const CoreProblem& pb, double control0, double control1, const CoreForm& form) {
    return makeCall(coreInputs(pb, control0, control1, form));
}

}  // namespace oxtest

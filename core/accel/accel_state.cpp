// The one place that knows how to free the accelerator's state of a program and its plans of
// expression codes.
#include "core/accel/accel_state.h"
#include "core/accel/code_plan.h"

namespace qel {

void AccelStateDeleter::operator()(AccelState* state) const
{
    delete state;
}

void CodePlanDeleter::operator()(CodePlan* plan) const
{
    delete plan;
}

}  // namespace qel

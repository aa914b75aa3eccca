// The installed services' defaults and scopes, made here because only the top of the core
// sees every seam's default; the record itself lies at the bottom (core/shared/).
#include "core/shared/runtime_services.h"

#include "core/output/control_services.h"
#include "core/program/program_services.h"
#include "core/runtime/data_engine_info.h"
#include "core/values/value_services.h"
#include "core/vm/assignment_commands.h"
#include "core/vm/default_loop_platform.h"
#include "core/vm/expression_hooks.h"
#include "core/vm/traps.h"

namespace qel {

RuntimeServices RuntimeServices::Defaults()
{
    return {
        .loopPlatform = &DefaultLoopPlatform(),
        .loopServices = &StackLoopServices(),
        .assignmentHooks = &DefaultAssignmentHooks(),
        .expressionHooks = &DefaultExpressionHooks(),
        .screen = &DefaultScreenServices(),
        .print = &DefaultPrintServices(),
        .programs = &DefaultProgramServices(),
        .forms = &DefaultFormServices(),
        .values = &DefaultValueServices(),
        .fileKeys = &DefaultFileKeyActions(),
        .extraAreas = nullptr,
        .chainInstances = nullptr,
        .dataEngines = &DefaultDataEngineInfo(),
        .dataManager = nullptr,
        .compiler = nullptr,
        .errorMessages = nullptr,
    };
}

ServicesScope::ServicesScope() : saved_(Services()) { }

ServicesScope::~ServicesScope()
{
    Services() = saved_;
}

}  // namespace qel

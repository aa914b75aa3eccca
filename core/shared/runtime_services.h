// The runtime's services: every seam through which the core reaches what lies above it (the
// screen, printing, designed forms, the data layer, the platform's message loop) or what
// tests put in its place, gathered in one object.
//
// The layers above keep here, too, the one object of theirs that the others reach (the
// data-file manager, the run-time compiler, the message texts): the core only carries them,
// so that no layer keeps a global of its own and a test's scope puts them back as well.
//
// Invariants:
//  - Every pointer but `extraAreas`, `chainInstances` and the layers' objects is always live:
//    until something else is installed it points at the seam's default, which does nothing
//    or reports that the runtime cannot do it. Defaults() gives them all.
//  - Whoever installs a service keeps it alive while it is installed; ServicesScope puts back
//    what was installed before when it ends.
//  - Code asks a seam what it can do; it never compares an installed service with a default.
//  - The record lies in the core's bottom layer, so that every layer reaches it; Defaults()
//    and ServicesScope are defined in core/runtime/runtime_services.cpp, which sees them all.
#pragma once

namespace qel {

namespace files {
class TBtrv;
}

class AssignmentHooks;
class DataEngineInfo;
class ErrorMessageSource;
class ExpressionHooks;
class ExtraAreas;
class FileKeyActions;
class FormServices;
class InstanceTable;
class LoopPlatform;
class LoopServices;
class PrintServices;
class ProgramServices;
class ScreenServices;
class TRTCompilerFull;
class ValueServices;

struct RuntimeServices {
    LoopPlatform* loopPlatform;        // polling between statements (core/vm/loop_seams.h)
    LoopServices* loopServices;        // the stack and traps as the loop uses them
    AssignmentHooks* assignmentHooks;  // field refresh, form properties, record buffers
    ExpressionHooks* expressionHooks;  // operands to the evaluator and expression compiler
    ScreenServices* screen;            // core/output/control_services.h
    PrintServices* print;
    ProgramServices* programs;  // core/program/program_services.h
    FormServices* forms;
    ValueServices* values;          // core/values/value_services.h
    FileKeyActions* fileKeys;       // the default actions of F5..F9 (core/vm/traps.h)
    ExtraAreas* extraAreas;         // the shared extra memory areas; nullptr: none
    InstanceTable* chainInstances;  // where CHAINR starts child instances; nullptr: none
    DataEngineInfo* dataEngines;    // the engines' versions (core/runtime/data_engine_info.h)

    // The layers' objects; nullptr while none is installed.
    files::TBtrv* dataManager;          // data/manager/data_manager.h, made by start-up
    TRTCompilerFull* compiler;          // compiler/rt_compiler.h, made by start-up
    ErrorMessageSource* errorMessages;  // the numbered messages' texts (error_messages.h)

    // Every seam at its default.
    static RuntimeServices Defaults();
};

// The installed services. Inline: statements reach a seam through it many times a second.
inline RuntimeServices& Services()
{
    static RuntimeServices services = RuntimeServices::Defaults();
    return services;
}

// Installs services for a scope: changes made through it, or to Services() while it lives,
// are undone when it ends.
class ServicesScope {
public:
    ServicesScope();
    ~ServicesScope();
    ServicesScope(const ServicesScope&) = delete;
    ServicesScope& operator=(const ServicesScope&) = delete;
    RuntimeServices* operator->() { return &Services(); }

private:
    RuntimeServices saved_;
};

}  // namespace qel

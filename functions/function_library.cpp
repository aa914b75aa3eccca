// Installing the built-in function library into the function table.
#include "functions/function_library.h"

#include <array>
#include <cassert>
#include <cstddef>

#include "core/program/language_tables.h"
#include "functions/families.h"
#include "functions/fax_spool.h"

namespace qel {

// Gathers the handler tables of the function families into one list and writes their handlers into
// the function table by slot number. The list pairs a descriptive label with the span each
// family's accessor returns. Installation walks that list, turns each entry's name into a slot and
// stores the handler there, so the families themselves hold no slot numbers.
std::span<const FunctionFamily> FunctionFamilies()
{
    // Static because the returned span only points at this array; a plain local would leave the
    // caller with a dangling view.
    static const std::array families = {
        FunctionFamily{"numbers", NumberFunctions()},
        FunctionFamily{"conversion, logic and fixed answers", ConversionFunctions()},
        FunctionFamily{"texts", TextFunctions()},
        FunctionFamily{"dates and times", DateFunctions()},
        FunctionFamily{"ciphers and digests", CipherFunctions()},
        FunctionFamily{"compiling at run time", CompileFunctions()},
        FunctionFamily{"fields, arrays and pointers", FieldFunctions()},
        FunctionFamily{"programs, labels and traps", ProgramFunctions()},
        FunctionFamily{"system information and settings", SystemFunctions()},
        FunctionFamily{"DLL calls", DllFunctions()},
        FunctionFamily{"serial port", SerialPortFunctions()},
        FunctionFamily{"SQL databases", SqlFunctions()},
        FunctionFamily{"data-file information", DataFileFunctions()},
        FunctionFamily{"disk files and folders", DiskFunctions()},
        FunctionFamily{"paths, names and the machine", PathFunctions()},
        FunctionFamily{"creating and converting data files", FileCreationFunctions()},
        FunctionFamily{"printing", PrintFunctions()},
        FunctionFamily{"list windows", ListFunctions()},
        FunctionFamily{"answers of questions", QuestionFunctions()},
        FunctionFamily{"screen, keyboard and mouse", ScreenFunctions()},
        FunctionFamily{"card-payment terminal", XChargeFunctions()},
        FunctionFamily{"fax", FaxFunctions()},
        FunctionFamily{"form files", FormFileFunctions()},
        FunctionFamily{"e-mail", MailFunctions()},
        FunctionFamily{"library programs and cross-program calls", LibraryFunctions()},
        FunctionFamily{"system operations", SystemOperations()},
        FunctionFamily{"string lists", StringListFunctions()},
    };
    return families;
}

// Slot numbers start at 1 and index the table directly, so element 0 is left alone and the table
// needs kFunctionSlotCount + 1 elements. Named slots that no family fills keep the handler they
// had.
void InstallFunctionLibrary()
{
    InstallFaxSpool();
    auto& table = FunctionTable();
    for (int slot = 1; slot <= kFunctionSlotCount; ++slot)
        if (FunctionName(slot).empty()) table[static_cast<std::size_t>(slot)] = FnUnnamedSlot;
    for (const FunctionFamily& family : FunctionFamilies()) {
        for (const FunctionEntry& entry : family.functions) {
            // Should two entries share a name, both get the same slot and the later one silently
            // replaces the earlier.
            const int slot = FunctionSlot(entry.name);
            assert(slot > 0 && "a library function's name is not in the function-name list");
            // With NDEBUG the assert vanishes, and this test then skips an unlisted name instead
            // of writing to element 0 or before the table.
            if (slot > 0) table[static_cast<std::size_t>(slot)] = entry.handler;
        }
    }
}

}  // namespace qel

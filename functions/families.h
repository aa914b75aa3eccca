// The families of the built-in function library, one table each, defined in the family's own
// file. Internal to functions/.
#pragma once

#include <span>

#include "functions/function_library.h"

namespace qel {

std::span<const FunctionEntry> NumberFunctions();      // number_functions.cpp
std::span<const FunctionEntry> ConversionFunctions();  // conversion_functions.cpp
std::span<const FunctionEntry> TextFunctions();        // text_functions.cpp
std::span<const FunctionEntry> DateFunctions();        // date_functions.cpp
std::span<const FunctionEntry> CipherFunctions();      // cipher_functions.cpp
std::span<const FunctionEntry> CompileFunctions();     // compile_functions.cpp
std::span<const FunctionEntry> FieldFunctions();       // field_functions.cpp
std::span<const FunctionEntry> ProgramFunctions();     // program_functions.cpp
std::span<const FunctionEntry> SystemFunctions();      // system_functions.cpp
std::span<const FunctionEntry> DllFunctions();         // dll_functions.cpp
std::span<const FunctionEntry> SerialPortFunctions();  // serial_port_functions.cpp
std::span<const FunctionEntry> SqlFunctions();         // sql_functions.cpp
std::span<const FunctionEntry> DataFileFunctions();    // data_file_functions.cpp
std::span<const FunctionEntry> DiskFunctions();        // disk_functions.cpp
std::span<const FunctionEntry> PathFunctions();        // path_functions.cpp
std::span<const FunctionEntry> FileCreationFunctions();  // file_creation_functions.cpp
std::span<const FunctionEntry> PrintFunctions();         // print_functions.cpp
std::span<const FunctionEntry> ListFunctions();          // list_functions.cpp
std::span<const FunctionEntry> QuestionFunctions();      // question_functions.cpp
std::span<const FunctionEntry> ScreenFunctions();        // screen_functions.cpp
std::span<const FunctionEntry> XChargeFunctions();       // xcharge_functions.cpp
std::span<const FunctionEntry> FaxFunctions();           // fax_functions.cpp
std::span<const FunctionEntry> FormFileFunctions();      // form_file_functions.cpp
std::span<const FunctionEntry> MailFunctions();          // mail_functions.cpp
std::span<const FunctionEntry> LibraryFunctions();       // library_functions.cpp
std::span<const FunctionEntry> SystemOperations();       // system_operations.cpp
std::span<const FunctionEntry> StringListFunctions();    // string_list_functions.cpp

// The handler of the slots the function-name list leaves without a name.
void FnUnnamedSlot(TPrgData& program);

}  // namespace qel

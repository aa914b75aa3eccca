// Child instances: a runtime that another runtime starts to run one program, and the command
// line that tells it what to run and where.
//
// The command line is: the enciphered list of the starter's values, the program's parameter
// text when there is one, and "extra_param", so that a child always has at least two
// parameters. The list is plain text framed by double quotes: twelve fields separated by
// commas, enciphered as a settings text.
//
// Invariants:
//  - No secret is on the command line, which every user of the machine can read: the
//    database password goes through the pipe of platform/child_process.h, and the list only
//    says that it does.
//  - Every field arrives as it was given, commas included: a "%" or "," inside a field is
//    written as "%25" or "%2C", which a field without them never shows.
//  - The child refuses a list it cannot decipher or that is not twelve fields in quotes,
//    rather than run with values it guessed.
//
// Limits: the list is exactly twelve fields; the only number in it, the main instance's
// process id (field 5), is taken only when it is a whole number from 1 that fits 32 bits.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/runtime/instance_table.h"

namespace qel {

// The starter's values, as the child receives them.
struct ChildInstanceList {
    bool noDelete = false;  // the NODELETE and NOSAVE options of the CHAIN that starts it
    bool noSave = false;
    std::string companyCode;
    std::string dataPath;
    std::string program;  // the program to run, without quotes; empty: the default program
    // The main instance's process id in decimal when the table's name carries one, else "Y".
    std::string instance;
    std::string csServerName;
    std::string csUserName;
    std::string csPassword;  // never in the text: see above
    bool fileMgrInUse = false;
    std::string iniFolder;

    friend bool operator==(const ChildInstanceList&, const ChildInstanceList&) = default;
};

// What field 8 holds when the password comes through the child's secret pipe.
std::string ChildSecretMarker();

// The values of this runtime (Settings()) for a child that runs `program`.
ChildInstanceList ChildInstanceListFromSettings(std::string_view program);

// The list's plain text, with field 8 as the secret marker when there is a password.
std::string ChildInstanceListText(const ChildInstanceList& list);
// The list of a plain text; nothing when it is not twelve fields framed by double quotes.
// The password is field 8 as it stands: the secret marker, or a password that a list made
// in the plain form carries.
std::optional<ChildInstanceList> ParseChildInstanceListText(std::string_view text);

// The parameters after the executable's name: the enciphered list, the parameter text as
// CHAIN built it less one pair of framing double quotes (what the child would get from a
// command line quoted that way), when not empty, and "extra_param".
std::vector<std::string> ChildCommandLine(const std::string& encipheredList,
                                          std::string_view paramText);

// What the child's start-up takes from its command line.
struct ChildStart {
    ChildInstanceList list;
    bool secretHanded = false;  // field 8 named the secret pipe; the password is still to read
    std::string cmdLineParams;  // the parameter text for PARAM, less its first and last
    // The main instance whose table the child opens: field 5 when it is a whole number.
    std::optional<InstanceId> mainInstance;
    // Field 5 not empty: the child's program runs stand-alone and the main window stays
    // hidden.
    bool standAlone = false;

    // The name of the table the child opens: its data folder's, with the main instance's id.
    std::string TableKey() const { return CentralStorageKey(list.dataPath, mainInstance); }
};

struct ChildCommandLineResult {
    enum class Form {
        NotAChild,  // fewer than two parameters, an empty first one, or the run form
        Child,
        Refused,  // a child's command line that cannot be read; `problem` says why
    };
    Form form = Form::NotAChild;
    ChildStart start;
    std::string problem;
};

// Reads the parameters after the executable's name.
ChildCommandLineResult ParseChildCommandLine(const std::vector<std::string>& params);

// Reads the password from the secret pipe when the list says it is there. False when it
// should be there and cannot be read.
bool ReceiveChildSecrets(ChildStart& start);

struct ChildLaunch {
    InstanceId pid = 0;   // 0 when nothing was started
    std::string problem;  // why, for the user
};

// Starts a new runtime for `program` with the parameter text CHAIN built: marks the table
// for the child to come, then starts this runtime's executable with the child's command line.
// The caller lets the message queue run once afterwards. Refused without the cipher keys,
// since the list could not be enciphered.
ChildLaunch LaunchChildInstance(InstanceTable& table, std::string_view program,
                                std::string_view paramText);

}  // namespace qel

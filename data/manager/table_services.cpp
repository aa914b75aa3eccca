// The services of one kind of file: record-manager owner names, the holder of a lock, and
// record-manager file creation; the table services PACK, REINDEX and the record copy
// between two tables.
//
// Invariants:
//  - PACK and REINDEX run only while no other slot of this runtime has the table open (and
//    the table engine refuses them while another runtime has); otherwise they fail with
//    status 85, so no open file sees its records renumbered or its tags rebuilt under it.
//  - The record copy goes field by field in position order, as callers expect; it stops at
//    the first pair of fields of different types.
#include <cstdio>

#include "core/program/program.h"
#include "core/program/run_error_numbers.h"
#include "core/program/run_errors.h"
#include "core/program/statement_layouts.h"
#include "core/vm/operands.h"
#include "data/dictionary/dictionary.h"
#include "data/manager/data_manager.h"
#include "data/recman/record_manager.h"
#include "platform/bytes.h"
#include "platform/dialogs.h"
#include "platform/paths.h"

namespace qel::files {

// Runs requests on single files through the slot table: a handle is turned into its slot, the
// slot's kind is checked, and the work goes to the record manager or the table engine. SetOwner
// and CreateBtrieveFile return nothing and leave their outcome in lastStatus_. PackFile and
// ReindexFile return a bool and set lastStatus_ when the table is in use. Evaluating operands
// comes before a slot is used, so SetOwner looks up the program and the slot again after it.
void TBtrv::SetOwner()
{
    TPrgData* program = CurrentProgram();
    if (program == nullptr) return;
    const int32_t handle = FileFromOperand(OwnerRecord::kFile, false);
    program = CurrentProgram();
    TFileControl* slot = Slot(handle);
    if (program == nullptr || slot == nullptr || !slot->IsBtrieve()) return;
    const char action = static_cast<char>(OperandByte(*program, OwnerRecord::kAction));
    int16_t status = 0;
    if (action == 'S' || action == 's') {
        const std::string name =
            TrimRight(OperandText(*program, OwnerRecord::kName)).substr(0, rm::kOwnerNameMax);
        // Bit 0 is read-only and bit 1 is enciphered, so both operands at Y give 3 and neither
        // gives 0.
        const int8_t mode =
            static_cast<int8_t>((OperandIsY(*program, OwnerRecord::kReadOnly) ? 1 : 0) +
                                (OperandIsY(*program, OwnerRecord::kEnciphered) ? 2 : 0));
        // The operands above were evaluated since the last lookup, so the handle may no longer be
        // in use.
        slot = Slot(handle);
        if (slot == nullptr) return;
        std::vector<uint8_t> data(name.begin(), name.end());
        data.push_back(0);
        // The name goes into both the key buffer and the data buffer. The length leaves out the
        // closing zero: a three-letter name makes four data bytes and a length of 3.
        slot->keyBuffer.fill(0);
        std::copy(data.begin(), data.end(), slot->keyBuffer.begin());
        uint32_t length = static_cast<uint32_t>(name.size());
        status = BtrieveCall(rm::kOpSetOwner, *slot, data.data(), length, mode);
    } else {
        // An action other than S or s clears the owner name.
        uint32_t length = 0;
        status = BtrieveCall(rm::kOpClearOwner, *slot, nullptr, length, 0);
    }
    lastStatus_ = status;
}

// Modes 0, '0' and 'N' give the holder's name and a blank, 'I' the address, 'B' both in that
// order; another mode gives an empty text. A failed call comes back as text with its status, and
// lastStatus_ stays as it was.
std::string TBtrv::FileInfo(int32_t handle, char mode)
{
    TFileControl* slot = Slot(handle);
    if (slot == nullptr) return {};
    std::array<uint8_t, rm::kHolderRequestSize> data{};
    std::copy_n("ExSt", 4, data.begin());
    storeLE<uint32_t>(data.data() + 4, 6);
    uint32_t length = static_cast<uint32_t>(data.size());
    // Called directly with the system client's id, not the program's. The same buffer carries the
    // request in and the answer out.
    const int16_t status = rm::RecordManagerCall(
        rm::kOpLockHolder, slot->positionBlock.data(), data.data(), &length,
        slot->keyBuffer.data(), static_cast<uint8_t>(rm::kKeyBufferSize), 0, SystemClient().data());
    if (status != 0) return "*Error :" + std::to_string(status);
    std::string text;
    if (mode == 0 || mode == '0' || mode == 'N' || mode == 'B') {
        const char* name = reinterpret_cast<const char*>(data.data() + rm::kHolderNameAt);
        // The name may fill its whole field with no closing zero, so the read is bounded by the
        // field's size.
        std::string holder(name, strnlen(name, rm::kHolderNameSize));
        holder = TrimRight(holder);
        const std::size_t start = holder.find_first_not_of(' ');
        text = (start == std::string::npos ? std::string() : holder.substr(start)) + " ";
    }
    if (mode == 'I' || mode == 'B') {
        const uint8_t* a = data.data() + rm::kHolderAddressAt;
        char address[32];
        std::snprintf(address, sizeof address, "%d.%d.%d.%d", a[0], a[1], a[2], a[3]);
        text += address;
    }
    return text;
}

// Needs no handle. Declining the first question leaves lastStatus_ unchanged; declining to
// overwrite leaves kStatusFileExists in it.
void TBtrv::CreateBtrieveFile(const std::string& path, const uint8_t* spec, uint32_t specLength,
                              bool confirm)
{
    if (!LoadBtrieve()) return;
    if (confirm && ConfirmBox({}, 0, kErrCreateQuestion, "Create File") != IDOK) return;
    const std::optional<std::filesystem::path> target = ResolveNewPath(path);
    if (!target) {
        lastStatus_ = rm::kStatusInvalidFileName;
        return;
    }
    // A local slot carries the position block and client id for the call; it never enters the slot
    // table, so there is nothing to free.
    TFileControl spare;
    spare.positionBlock = sparePositionBlock_;
    if (TPrgData* program = CurrentProgram()) spare.client = ProgramClient(*program);
    const std::string onDisk = target->string();
    std::vector<uint8_t> data(spec, spec + specLength);
    // Key buffer and length are set afresh on each call, so the second attempt doesn't depend on
    // what the first left in them.
    auto create = [&](int8_t keyNumber) {
        spare.keyBuffer.fill(0);
        std::copy_n(onDisk.begin(), std::min(onDisk.size(), spare.keyBuffer.size() - 1),
                    spare.keyBuffer.begin());
        uint32_t length = specLength;
        return BtrieveCall(rm::kOpCreate, spare, data.data(), length, keyNumber);
    };
    // The first attempt cannot replace a file. Only kStatusFileExists leads to the question, and
    // any other failure is final.
    int16_t status = create(rm::kCreateRefuseExisting);
    if (status == kStatusFileExists &&
        ConfirmBox({}, 0, kErrOverwriteQuestion, "Overwrite Existing File") == IDOK)
        status = create(0);
    lastStatus_ = status;
}

bool TBtrv::PackFile(int32_t handle)
{
    if (handle == 0) {
        RunWarning("You must specify a file handle for this function");
        return false;
    }
    if (!ValidHandle(handle)) return false;
    if (!Slot(handle)->IsTable()) {
        RunWarning("You cannot use the PACK_DBF() function for non-CodeBase files.");
        return false;
    }
    // Checked before the pending write is dropped, so a refused PACK leaves that write alone.
    if (!TableAlone(handle)) return false;
    DropPendingWrite(*Slot(handle));
    const Data4 table = Slot(handle)->table;
    const int packed = d4pack(table);
    // Memos are compressed only after a successful pack; otherwise the pack's error is carried
    // over and the tests below see it in both values.
    const int compressed = packed == 0 ? d4memoCompress(table) : packed;
    if (packed == table::kErrAccess || compressed == table::kErrAccess)
        lastStatus_ = kStatusFileLocked;
    // The table engine keeps its last error until it is cleared, and a leftover one would make
    // later table calls fail.
    code4errorCode(context_, 0);
    return packed == 0 && compressed == 0;
}

// Unlike PackFile, a handle not in use, 0 included, just returns false without a message.
bool TBtrv::ReindexFile(int32_t handle)
{
    const TFileControl* slot = Slot(handle);
    if (slot == nullptr) return false;
    if (!slot->IsTable()) {
        RunWarning("You cannot use the REINDEX_DBF() function for non-CodeBase files.");
        return false;
    }
    if (!TableAlone(handle)) return false;
    DropPendingWrite(*slot);
    const int rc = d4reindex(slot->table);
    if (rc == table::kErrAccess) lastStatus_ = kStatusFileLocked;
    code4errorCode(context_, 0);
    return rc == 0;
}

// The handle must be in use, as the slot is not tested here. A second open of the same path counts
// even when the same program owns it.
bool TBtrv::TableAlone(int32_t handle)
{
    const TFileControl& slot = *Slot(handle);
    for (int32_t h = 1; h <= kMaxHandle; ++h) {
        const TFileControl& other = slots_[static_cast<std::size_t>(h)];
        if (h != handle && other.inUse && other.IsTable() && other.tablePath == slot.tablePath) {
            lastStatus_ = kStatusFileLocked;
            return false;
        }
    }
    return true;
}

// Fills the target's current record in memory only; writing it is left to the caller. Different
// field counts fail before anything is copied, but a type mismatch at field 3 leaves fields 1 and
// 2 already changed.
bool TBtrv::CopyCodeBaseRecord(int32_t targetHandle, int32_t sourceHandle)
{
    const TFileControl* target = Slot(targetHandle);
    const TFileControl* source = Slot(sourceHandle);
    if (target == nullptr || source == nullptr || !target->IsTable() || !source->IsTable())
        return false;
    const int count = d4numFields(source->table);
    if (count != d4numFields(target->table)) return false;
    for (int n = 1; n <= count; ++n) {
        const Field4 from = d4fieldJ(source->table, n);
        const Field4 to = d4fieldJ(target->table, n);
        const int type = f4type(from);
        if (type != f4type(to)) return false;
        // A memo's text lives outside the record, which holds only a reference to it, so the text
        // itself is copied.
        if (type == 'M')
            f4memoAssign(to, f4memoStr(from));
        else
            f4assignField(to, from);
    }
    return true;
}

}  // namespace qel::files

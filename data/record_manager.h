// The record manager's one entry point: a call with an operation code, a position block, a
// data buffer and its length, a key buffer and its length, a key number and a client id,
// answered with a status.
//
// The position block is the program's handle on an open file: it carries a tag and the
// number of the open, never a pointer, so a forged, stale or closed block is refused with
// kStatusFileNotOpen rather than followed. Each open keeps its own currency: the key it was
// last walked by with that key's normal form and record position, and the record position
// in physical order.
//
// Invariants:
//  - An open's number is never reused while the engine lives, so a closed block stays dead.
//  - A call that fails leaves the buffers, the currency and the file as they were, except
//    for a read that runs off the end, which keeps the currency it had.
//  - After a delete the currency stays where the record was, so next and previous go on
//    from there; a call that needs the record itself gets kStatusInvalidPositioning.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "data/record_manager_codes.h"
#include "data/record_manager_file.h"

namespace qel::rm {

using ClientId = std::array<uint8_t, kClientIdSize>;

class RecordManager {
public:
    // The call as programs make it. `positionBlock` is kPositionBlockSize bytes and
    // `clientId` kClientIdSize bytes; `dataLength` is the data buffer's size going in and
    // the bytes given back coming out.
    int16_t call(uint16_t operation, uint8_t* positionBlock, void* dataBuffer, uint32_t* dataLength,
                 void* keyBuffer, uint8_t keyLength, int8_t keyNumber, const uint8_t* clientId);

    // How many files are open now (for tests and shutdown checks).
    size_t openCount() const { return opens_.size(); }

private:
    struct Currency {
        int key = -1;  // the key of the last keyed access, or -1 for none
        std::string normal;
        uint32_t keyPos = 0;
        uint32_t physical = 0;  // 0: no physical currency
        bool onRecord = false;  // false after a delete: the record is gone
    };
    struct Open {
        std::unique_ptr<RmFile> file;
        ClientId client{};
        Currency cur;
    };
    struct Call;

    int16_t open(Call& c);
    int16_t close(Call& c);
    int16_t create(Call& c);
    int16_t stat(Call& c, Open& o);
    int16_t insert(Call& c, Open& o);
    int16_t update(Call& c, Open& o);
    int16_t remove(Call& c, Open& o);
    int16_t get(Call& c, Open& o, uint16_t op);
    int16_t getPosition(Call& c, Open& o);
    int16_t getDirect(Call& c, Open& o);
    int16_t stepTo(Call& c, Open& o, uint16_t op);
    int16_t version(Call& c);
    void closeWhere(const ClientId* client);
    Open* find(const uint8_t* positionBlock);
    int16_t giveRecord(Call& c, Open& o, uint32_t pos, int key, bool keyOnly);

    std::map<uint32_t, Open> opens_;
    uint32_t nextOpen_ = 1;
};

// The runtime's one record manager, and the call programs reach it through.
RecordManager& TheRecordManager();
int16_t RecordManagerCall(uint16_t operation, uint8_t* positionBlock, void* dataBuffer,
                          uint32_t* dataLength, void* keyBuffer, uint8_t keyLength,
                          int8_t keyNumber, const uint8_t* clientId);

}  // namespace qel::rm

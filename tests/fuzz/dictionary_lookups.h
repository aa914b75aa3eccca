// The lookups of the dictionary fuzz targets: every kind of question the runtime asks an open
// dictionary, for a list of names, with every answer read through the field access. Names
// that no table holds are asked too, so that every miss is walked as well as every find.
#pragma once

#include <string>
#include <vector>

#include "data/dictionary/dictionary.h"

namespace qel::fuzz {

inline void LookUpEverything(dict::DataDictionary& d, std::vector<std::string> names)
{
    names.insert(names.end(), {"", "NOSUCH", "CUST", "CUSTNO", "CUSTKEY", "ZIPCODE"});
    dict::TCBMgr& cb = d.cb();
    for (const std::string& name : names) {
        dict::DictFieldEntry entry;
        (void)d.LookupDictField(name, entry);
        (void)d.LookupDfldField(name, entry);
        if (d.FindDbfField(name)) (void)cb.GetDbfField(dict::kDbfName);
        (void)d.KeyNumberByName(name);
        (void)d.GetKeyCount(name);
        (void)d.SeekLocation(name, "C");
        if (d.SeekFileKey(name))
            for (int i = 1; i <= dict::kKeySegments; ++i)
                for (int item = 1; item <= 10; ++item) (void)cb.GetKeyField(i, item);
        (void)d.CountFDFields(name);
        std::vector<dict::TCBFldInfo> fields;
        (void)d.ListFDFields(name, fields);
        (void)d.ListDbfFields(name, fields);
        std::vector<dict::TCBKeyInfo> keys;
        (void)d.BuildIndexInfo(name, keys);
        if (d.FMgrSeek(name)) (void)d.FMgrReadMemo();
    }
    for (const int number : {0, 26, 95, 500, 65535})
        if (d.SeekErrMsg(number)) (void)cb.GetErrText();
    (void)d.ErrorMessage(500);
}

}  // namespace qel::fuzz

// dump_reader_fuzzer: libFuzzer's entry point for the dump reader.
//
// Each input is opened as a dump through the in-memory byte source, exactly as the converter
// opens a file: header recognition, the section scan (classic) or the segment walk and the
// master table (Data Pump). Then every table of the catalogue is opened (DDL, index and
// constraint parsers, column headers, Data Pump descriptions) and read to its end, every row
// decoded and every code unit of its text and every byte of its LONG, RAW and LOB values
// touched, so that AddressSanitizer sees each byte the decoders produced.
//
// The XML library (Data Pump descriptions) is kept initialised for the whole run.
//
// The input goes through twice: once as one buffer, once handed out in small windows (the way a
// file source hands out its 1 MB windows, only smaller), so that reads across window boundaries
// are exercised too.
//
// What counts as a finding: a crash, a sanitizer report, a leak, a hang or an allocation beyond
// libFuzzer's limit; an exception other than tk_exception leaving the reader (the converter's
// row and table scopes catch only toolkit errors, so anything else would end a whole run); and
// a tk_exception of level 2 (an internal error: input must never trip an assertion). The
// ordinary verdicts on bad input are tk_exceptions of level 0 or 1, which end the table or the
// open and are part of the reader's contract.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "dumpreader/io/ora_memory_source.h"
#include "dumpreader/ora_dump_file.h"
#include "dumpreader/ora_dump_reader.h"
#include "dumpreader/pump/ora_xml_session.h"
#include "model/udb_record.h"
#include "model/udb_recordset.h"
#include "toolkit/tk_exception.h"
#include "values/ole_variant.h"

namespace {

// Small and odd, so that words, length words and values straddle the windows.
constexpr size_t k_window = 1021;

volatile uint64_t g_sink;

[[noreturn]] void internal_error(const tk_exception& error) {
    std::fprintf(stderr, "dump_reader_fuzzer: an internal error (level %d) on bad input: %s\n",
                 static_cast<int>(error.level()), error.text().c_str());
    std::abort();
}

// Every byte of the value's storage (text, bytes) or its text (numbers, dates).
uint64_t touch(const ole_variant& value) {
    uint64_t sum = value.vartype();
    if (value.is_empty())
        return sum;
    if (value.vartype() == VT_BSTR) {
        for (char16_t c : value.bstr()) sum = sum * 31 + c;
    } else if (value.is_binary()) {
        for (uint8_t b : value.binary()) sum = sum * 31 + b;
    } else {
        for (char c : value.to_string()) sum = sum * 31 + static_cast<uint8_t>(c);
    }
    return sum;
}

void read_table(ora_dump_file& file, const std::u16string& name) {
    std::unique_ptr<udb_recordset> table;
    try {
        table = file.get_table(name, 0);
    } catch (const tk_exception& error) {
        if (error.level() >= 2)
            internal_error(error);
        return;
    }
    if (!table)
        return;
    uint64_t sum = 0;
    try {
        table->reset();
        while (!table->is_eof()) {
            const udb_record* record = table->get_item();
            if (record == nullptr) {
                std::fprintf(stderr, "dump_reader_fuzzer: get_item gave no record\n");
                std::abort();
            }
            for (const auto& field : record->fields()) sum += touch(*field);
            table->next();
        }
    } catch (const tk_exception& error) {
        // A damaged row ends the table, as it ends the driver's row loop.
        if (error.level() >= 2)
            internal_error(error);
    }
    g_sink = g_sink + sum;
}

void read_dump(const uint8_t* data, size_t size, size_t window) {
    // A fresh reader (the process's one instance while it lives) for every input, so that a
    // finding replays from its input alone.
    ora_dump_reader reader;
    std::unique_ptr<ora_dump_file> file;
    try {
        file = reader.open(std::make_unique<ora_memory_source>(
                               std::string(reinterpret_cast<const char*>(data), size), window),
                           u"fuzz input");
    } catch (const tk_exception& error) {
        if (error.level() >= 2)
            internal_error(error);
        return;
    }
    if (!file)
        return;
    for (const std::u16string& name : file->table_names()) read_table(*file, name);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The XML library stays initialised for the whole process: each description's parse then
    // only counts a session instead of building the library's tables again (which would make
    // every Data Pump input some hundred times slower). Never released.
    static ora_xml_session* session = new ora_xml_session();
    (void)session;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    read_dump(data, size, 0);
    if (size > k_window)
        read_dump(data, size, k_window);
    return 0;
}

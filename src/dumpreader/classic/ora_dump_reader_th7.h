// ora_dump_reader_th7: the row decoder of version 7 exports.
//
// Its column header is only the type and length of each column (plus 16 bytes when a column of
// type 871 occurs); each LOB entry after a row has 2 bytes of its own, and such rows have no
// trailer. Owned by the dump facade; one thread at a time.
#pragma once

#include "dumpreader/ora_dump_reader_th.h"

class ora_dump_reader_th7 : public ora_dump_reader_th {
public:
    ora_dump_reader_th7();
    ~ora_dump_reader_th7() override;

    std::unique_ptr<ora_dump_reader_th> twin() const override;
    void read_column_header(ora_byte_source& source, const ora_column_list& columns) override;

protected:
    // Version 7 rows end with a 2-byte word when they have no LOB data; otherwise each LOB entry
    // has 2 bytes of its own before it, and there is no trailer.
    void read_lob_values(ora_byte_source& source, const ora_column_list& columns,
                         udb_record* record, const std::vector<uint32_t>* slots,
                         const std::vector<size_t>& lobs) override;
    // Only 0xFFFA starts a chunked entry in version 7; any other word, 0xFFFC included, is the
    // length of the plain data that follows.
    bool is_chunked_lob_marker(uint16_t marker) const override;
};

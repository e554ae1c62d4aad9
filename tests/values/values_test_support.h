// Helpers of the value tests.
#pragma once

#include <gtest/gtest.h>

#include "values/ole_decimal.h"
#include "values/ole_types.h"

// The DECIMAL that `text` reads as; a text that does not read is a test failure.
inline ole_decimal decimal_of(const char* text) {
    ole_decimal d;
    EXPECT_EQ(ole_var_dec_from_str(text, d), OLE_S_OK) << text;
    return d;
}

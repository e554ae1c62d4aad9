/*
 * Defines ole_type_exception with a fixed message and level 1.
 */
#include "values/ole_type_exception.h"

ole_type_exception::ole_type_exception()
    : tk_exception("The operating type is not supported yet", 1) {}

ole_type_exception::~ole_type_exception() = default;

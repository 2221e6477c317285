// Cells of features read exactly, by the rules the rows are read by.
#include "native/features.h"

// Reads one feature cell as a 64-bit integer according to its field's type, handing reals and text
// to converters that report their own outcome; an unset or null cell is kNull whatever its type.
Cell read_integer(OGRFeatureH feature, int field, int64_t &value) {
  if (!OGR_F_IsFieldSetAndNotNull(feature, field)) return Cell::kNull;
  switch (OGR_Fld_GetType(OGR_F_GetFieldDefnRef(feature, field))) {
    case OFTInteger:
      value = OGR_F_GetFieldAsInteger(feature, field);
      return Cell::kValue;
    case OFTInteger64:
      value = OGR_F_GetFieldAsInteger64(feature, field);
      return Cell::kValue;
    case OFTReal:
      return integer_of_double(OGR_F_GetFieldAsDouble(feature, field), value);
    case OFTString:
      return integer_of_text(OGR_F_GetFieldAsString(feature, field), value);
    // Other types, such as dates and lists, are refused rather than converted.
    default:
      return Cell::kNotInteger;
  }
}

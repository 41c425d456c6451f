/*
 * Maintains the function tables that map worksheet and add-in functions between name and number,
 * and the books that formulas can refer to outside their own workbook. Fill copies a constant
 * table into a THashFunc, where SetValue stores each function under its upper-case name and
 * records a second index from number to that name, so lookups work from either side. A
 * TXLSExternalBook carries such a function table next to its sheet names and its URL, which is
 * encoded once at construction. TXLSExtBookList begins with an add-in book it owns and then takes
 * books owned elsewhere, one per URL. The two URL functions at the end translate between ordinary
 * paths and the control-character form used for external book references.
 */
#include "formula/xlsextbook.h"

#include <string>

namespace rz {

namespace {

// One row of the constant tables below. The rows are positional initialisers, so reordering these
// fields changes the meaning of every row without a compile error wherever the types still match.
struct TFuncDef {
  // Function number, the key of the reverse lookup. The built-in numbers have gaps (52 is followed
  // by 56), so a number must never be used as an index into the array.
  int32_t Ptg;
  const char16_t* Name;
  int32_t ArgsCnt;  // -1: variable
  // Operand class for the arguments that ArgClasses does not cover: 0 reference, 1 value, 2 array.
  // SUM takes references (0), SIN values (1), MMULT arrays (2).
  int32_t Class;
  int32_t RetClass;
  // One digit per leading argument, in the same numbering as Class; an empty string leaves all
  // arguments to Class. SUMIF has "010": range, criterion as a value, range.
  const char* ArgClasses;
  // 1 for functions whose result can change without a change in their arguments, such as RAND and
  // NOW; 0 for ordinary ones.
  int32_t Vol;
};

// The worksheet functions: number, name, argument count, class of the
// arguments, result class, classes of the leading arguments, volatility.
constexpr TFuncDef kBuiltInFuncs[] = {
    {0, u"COUNT", -1, 0, 1, "", 0},
    {1, u"IF", -1, 1, 0, "100", 0},
    {2, u"ISNA", 1, 1, 1, "", 0},
    {3, u"ISERROR", 1, 1, 1, "", 0},
    {4, u"SUM", -1, 0, 1, "", 0},
    {5, u"AVERAGE", -1, 0, 1, "", 0},
    {6, u"MIN", -1, 0, 1, "", 0},
    {7, u"MAX", -1, 0, 1, "", 0},
    {8, u"ROW", -1, 0, 1, "", 0},
    {9, u"COLUMN", -1, 0, 1, "", 0},
    {10, u"NA", 0, 0, 1, "", 0},
    {11, u"NPV", -1, 0, 1, "1", 0},
    {12, u"STDEV", -1, 0, 1, "", 0},
    {13, u"DOLLAR", -1, 1, 1, "", 0},
    {14, u"FIXED", -1, 1, 1, "", 0},
    {15, u"SIN", 1, 1, 1, "", 0},
    {16, u"COS", 1, 1, 1, "", 0},
    {17, u"TAN", 1, 1, 1, "", 0},
    {18, u"ATAN", 1, 1, 1, "", 0},
    {19, u"PI", 0, 1, 1, "", 0},
    {20, u"SQRT", 1, 1, 1, "", 0},
    {21, u"EXP", 1, 1, 1, "", 0},
    {22, u"LN", 1, 1, 1, "", 0},
    {23, u"LOG10", 1, 1, 1, "", 0},
    {24, u"ABS", 1, 1, 1, "", 0},
    {25, u"INT", 1, 1, 1, "", 0},
    {26, u"SIGN", 1, 1, 1, "", 0},
    {27, u"ROUND", 2, 1, 1, "", 0},
    {28, u"LOOKUP", -1, 0, 1, "100", 0},
    {29, u"INDEX", -1, 0, 0, "0111", 1},
    {30, u"REPT", 2, 1, 1, "", 0},
    {31, u"MID", 3, 1, 1, "", 0},
    {32, u"LEN", 1, 1, 1, "", 0},
    {33, u"VALUE", 1, 1, 1, "", 0},
    {34, u"TRUE", 0, 1, 1, "", 0},
    {35, u"FALSE", 0, 1, 1, "", 0},
    {36, u"AND", -1, 1, 1, "", 0},
    {37, u"OR", -1, 1, 1, "", 0},
    {38, u"NOT", 1, 1, 1, "", 0},
    {39, u"MOD", 2, 1, 1, "", 0},
    {40, u"DCOUNT", 3, 0, 1, "", 0},
    {41, u"DSUM", 3, 0, 1, "", 0},
    {42, u"DAVERAGE", 3, 0, 1, "", 0},
    {43, u"DMIN", 3, 0, 1, "", 0},
    {44, u"DMAX", 3, 0, 1, "", 0},
    {45, u"DSTDEV", 3, 0, 1, "", 0},
    {46, u"VAR", -1, 0, 1, "", 0},
    {47, u"DVAR", 3, 0, 1, "", 0},
    {48, u"TEXT", 2, 1, 1, "", 0},
    {49, u"LINEST", -1, 0, 2, "0011", 0},
    {50, u"TREND", -1, 0, 2, "0001", 0},
    {51, u"LOGEST", -1, 0, 2, "0011", 0},
    {52, u"GROWTH", -1, 0, 2, "0001", 0},
    {56, u"PV", -1, 1, 1, "", 0},
    {57, u"FV", -1, 1, 1, "", 0},
    {58, u"NPER", -1, 1, 1, "", 0},
    {59, u"PMT", -1, 1, 1, "", 0},
    {60, u"RATE", -1, 1, 1, "", 0},
    {61, u"MIRR", 3, 0, 1, "011", 0},
    {62, u"IRR", -1, 0, 1, "01", 0},
    {63, u"RAND", 0, 1, 1, "", 1},
    {64, u"MATCH", -1, 0, 1, "100", 0},
    {65, u"DATE", 3, 1, 1, "", 0},
    {66, u"TIME", 3, 1, 1, "", 0},
    {67, u"DAY", 1, 1, 1, "", 0},
    {68, u"MONTH", 1, 1, 1, "", 0},
    {69, u"YEAR", 1, 1, 1, "", 0},
    {70, u"WEEKDAY", -1, 1, 1, "", 0},
    {71, u"HOUR", 1, 1, 1, "", 0},
    {72, u"MINUTE", 1, 1, 1, "", 0},
    {73, u"SECOND", 1, 1, 1, "", 0},
    {74, u"NOW", 0, 1, 1, "", 1},
    {75, u"AREAS", 1, 0, 1, "", 1},
    {76, u"ROWS", 1, 0, 1, "", 1},
    {77, u"COLUMNS", 1, 0, 1, "", 1},
    {78, u"OFFSET", -1, 1, 0, "011111", 1},
    {82, u"SEARCH", -1, 1, 1, "", 0},
    {83, u"TRANSPOSE", 1, 1, 2, "", 0},
    {86, u"TYPE", 1, 1, 1, "", 0},
    {97, u"ATAN2", 2, 1, 1, "", 0},
    {98, u"ASIN", 1, 1, 1, "", 0},
    {99, u"ACOS", 1, 1, 1, "", 0},
    {100, u"CHOOSE", -1, 0, 0, "10", 0},
    {101, u"HLOOKUP", -1, 0, 1, "1011", 0},
    {102, u"VLOOKUP", -1, 0, 1, "1011", 0},
    {105, u"ISREF", 1, 0, 1, "", 0},
    {109, u"LOG", -1, 1, 1, "", 0},
    {111, u"CHAR", 1, 1, 1, "", 0},
    {112, u"LOWER", 1, 1, 1, "", 0},
    {113, u"UPPER", 1, 1, 1, "", 0},
    {114, u"PROPER", 1, 1, 1, "", 0},
    {115, u"LEFT", -1, 1, 1, "", 0},
    {116, u"RIGHT", -1, 1, 1, "", 0},
    {117, u"EXACT", 2, 1, 1, "", 0},
    {118, u"TRIM", 1, 1, 1, "", 0},
    {119, u"REPLACE", 4, 1, 1, "", 0},
    {120, u"SUBSTITUTE", -1, 1, 1, "", 0},
    {121, u"CODE", 1, 1, 1, "", 0},
    {124, u"FIND", -1, 1, 1, "", 0},
    {125, u"CELL", -1, 0, 1, "10", 1},
    {126, u"ISERR", 1, 1, 1, "", 0},
    {127, u"ISTEXT", 1, 1, 1, "", 0},
    {128, u"ISNUMBER", 1, 1, 1, "", 0},
    {129, u"ISBLANK", 1, 1, 1, "", 0},
    {130, u"T", 1, 0, 1, "", 0},
    {131, u"N", 1, 0, 1, "", 0},
    {140, u"DATEVALUE", 1, 1, 1, "", 0},
    {141, u"TIMEVALUE", 1, 1, 1, "", 0},
    {142, u"SLN", 3, 1, 1, "", 0},
    {143, u"SYD", 4, 1, 1, "", 0},
    {144, u"DDB", -1, 1, 1, "", 0},
    {148, u"INDIRECT", -1, 1, 0, "", 1},
    {150, u"CALL", -1, 1, 1, "", 0},
    {162, u"CLEAN", 1, 1, 1, "", 0},
    {163, u"MDETERM", 1, 2, 1, "", 0},
    {164, u"MINVERSE", 1, 2, 2, "", 0},
    {165, u"MMULT", 2, 2, 2, "", 0},
    {167, u"IPMT", -1, 1, 1, "", 0},
    {168, u"PPMT", -1, 1, 1, "", 0},
    {169, u"COUNTA", -1, 0, 1, "", 0},
    {183, u"PRODUCT", -1, 0, 1, "", 0},
    {184, u"FACT", 1, 1, 1, "", 0},
    {189, u"DPRODUCT", 3, 0, 1, "", 0},
    {190, u"ISNONTEXT", 1, 1, 1, "", 0},
    {193, u"STDEVP", -1, 0, 1, "", 0},
    {194, u"VARP", -1, 0, 1, "", 0},
    {195, u"DSTDEVP", 3, 0, 1, "", 0},
    {196, u"DVARP", 3, 0, 1, "", 0},
    {197, u"TRUNC", -1, 1, 1, "", 0},
    {198, u"ISLOGICAL", 1, 1, 1, "", 0},
    {199, u"DCOUNTA", 3, 0, 1, "", 0},
    {212, u"ROUNDUP", 2, 1, 1, "", 0},
    {213, u"ROUNDDOWN", 2, 1, 1, "", 0},
    {216, u"RANK", -1, 0, 1, "101", 0},
    {219, u"ADDRESS", -1, 1, 1, "", 0},
    {220, u"DAYS360", -1, 1, 1, "", 0},
    {221, u"TODAY", 0, 1, 1, "", 1},
    {222, u"VDB", -1, 1, 1, "", 0},
    {227, u"MEDIAN", -1, 0, 1, "", 0},
    {228, u"SUMPRODUCT", -1, 2, 1, "", 0},
    {229, u"SINH", 1, 1, 1, "", 0},
    {230, u"COSH", 1, 1, 1, "", 0},
    {231, u"TANH", 1, 1, 1, "", 0},
    {232, u"ASINH", 1, 1, 1, "", 0},
    {233, u"ACOSH", 1, 1, 1, "", 0},
    {234, u"ATANH", 1, 1, 1, "", 0},
    {235, u"DGET", 3, 0, 1, "", 0},
    {244, u"INFO", 1, 1, 1, "", 1},
    {247, u"DB", -1, 1, 1, "", 0},
    {252, u"FREQUENCY", 2, 0, 2, "", 0},
    {261, u"ERROR.TYPE", 1, 1, 1, "", 0},
    {267, u"REGISTER.ID", -1, 1, 1, "", 0},
    {269, u"AVEDEV", -1, 0, 1, "", 0},
    {270, u"BETADIST", -1, 1, 1, "", 0},
    {271, u"GAMMALN", 1, 1, 1, "", 0},
    {272, u"BETAINV", -1, 1, 1, "", 0},
    {273, u"BINOMDIST", 4, 1, 1, "", 0},
    {274, u"CHIDIST", 2, 1, 1, "", 0},
    {275, u"CHIINV", 2, 1, 1, "", 0},
    {276, u"COMBIN", 2, 1, 1, "", 0},
    {277, u"CONFIDENCE", 3, 1, 1, "", 0},
    {278, u"CRITBINOM", 3, 1, 1, "", 0},
    {279, u"EVEN", 1, 1, 1, "", 0},
    {280, u"EXPONDIST", 3, 1, 1, "", 0},
    {281, u"FDIST", 3, 1, 1, "", 0},
    {282, u"FINV", 3, 1, 1, "", 0},
    {283, u"FISHER", 1, 1, 1, "", 0},
    {284, u"FISHERINV", 1, 1, 1, "", 0},
    {285, u"FLOOR", 2, 1, 1, "", 0},
    {286, u"GAMMADIST", 4, 1, 1, "", 0},
    {287, u"GAMMAINV", 3, 1, 1, "", 0},
    {288, u"CEILING", 2, 1, 1, "", 0},
    {289, u"HYPGEOMDIST", 4, 1, 1, "", 0},
    {290, u"LOGNORMDIST", 3, 1, 1, "", 0},
    {291, u"LOGINV", 3, 1, 1, "", 0},
    {292, u"NEGBINOMDIST", 3, 1, 1, "", 0},
    {293, u"NORMDIST", 4, 1, 1, "", 0},
    {294, u"NORMSDIST", 1, 1, 1, "", 0},
    {295, u"NORMINV", 3, 1, 1, "", 0},
    {296, u"NORMSINV", 1, 1, 1, "", 0},
    {297, u"STANDARDIZE", 3, 1, 1, "", 0},
    {298, u"ODD", 1, 1, 1, "", 0},
    {299, u"PERMUT", 2, 1, 1, "", 0},
    {300, u"POISSON", 3, 1, 1, "", 0},
    {301, u"TDIST", 3, 1, 1, "", 0},
    {302, u"WEIBULL", 4, 1, 1, "", 0},
    {303, u"SUMXMY2", 2, 2, 1, "", 0},
    {304, u"SUMX2MY2", 2, 2, 1, "", 0},
    {305, u"SUMX2PY2", 2, 2, 1, "", 0},
    {306, u"CHITEST", 2, 2, 1, "", 0},
    {307, u"CORREL", 2, 2, 1, "", 0},
    {308, u"COVAR", 2, 2, 1, "", 0},
    {309, u"FORECAST", 3, 2, 1, "122", 0},
    {310, u"FTEST", 2, 2, 1, "", 0},
    {311, u"INTERCEPT", 2, 2, 1, "", 0},
    {312, u"PEARSON", 2, 2, 1, "", 0},
    {313, u"RSQ", 2, 2, 1, "", 0},
    {314, u"STEYX", 2, 2, 1, "", 0},
    {315, u"SLOPE", 2, 2, 1, "", 0},
    {316, u"TTEST", 4, 2, 1, "2211", 0},
    {317, u"PROB", -1, 2, 1, "2211", 0},
    {318, u"DEVSQ", -1, 0, 1, "", 0},
    {319, u"GEOMEAN", -1, 0, 1, "", 0},
    {320, u"HARMEAN", -1, 0, 1, "", 0},
    {321, u"SUMSQ", -1, 0, 1, "", 0},
    {322, u"KURT", -1, 0, 1, "", 0},
    {323, u"SKEW", -1, 0, 1, "", 0},
    {324, u"ZTEST", -1, 0, 1, "011", 0},
    {325, u"LARGE", 2, 0, 1, "01", 0},
    {326, u"SMALL", 2, 0, 1, "01", 0},
    {327, u"QUARTILE", 2, 0, 1, "01", 0},
    {328, u"PERCENTILE", 2, 0, 1, "01", 0},
    {329, u"PERCENTRANK", -1, 0, 1, "011", 0},
    {330, u"MODE", -1, 2, 1, "", 0},
    {331, u"TRIMMEAN", 2, 0, 1, "01", 0},
    {332, u"TINV", 2, 1, 1, "", 0},
    {336, u"CONCATENATE", -1, 1, 1, "", 0},
    {337, u"POWER", 2, 1, 1, "", 0},
    {342, u"RADIANS", 1, 1, 1, "", 0},
    {343, u"DEGREES", 1, 1, 1, "", 0},
    {344, u"SUBTOTAL", -1, 0, 1, "10", 0},
    {345, u"SUMIF", -1, 0, 1, "010", 0},
    {346, u"COUNTIF", 2, 0, 1, "010", 0},
    {347, u"COUNTBLANK", 1, 0, 1, "", 0},
    {354, u"ROMAN", -1, 1, 1, "", 0},
    {359, u"HYPERLINK", -1, 1, 1, "", 0},
    {360, u"PHONETIC", -1, 1, 1, "", 0},
    {361, u"AVERAGEA", -1, 0, 1, "", 0},
    {362, u"MAXA", -1, 0, 1, "", 0},
    {363, u"MINA", -1, 0, 1, "", 0},
    {364, u"STDEVPA", -1, 0, 1, "", 0},
    {365, u"VARPA", -1, 0, 1, "", 0},
    {366, u"STDEVA", -1, 0, 1, "", 0},
    {367, u"VARA", -1, 0, 1, "", 0},
};

// The add-in (analysis) functions, numbered by their position.
constexpr TFuncDef kAddinFuncs[] = {
    {0, u"ACCRINT", -1, 1, 1, "", 0},
    {1, u"ACCRINTM", -1, 1, 1, "", 0},
    {2, u"AMORDEGRC", -1, 1, 1, "", 0},
    {3, u"AMORLINC", -1, 1, 1, "", 0},
    {4, u"BESSELI", 2, 1, 1, "", 0},
    {5, u"BESSELJ", 2, 1, 1, "", 0},
    {6, u"BESSELK", 2, 1, 1, "", 0},
    {7, u"BESSELY", 2, 1, 1, "", 0},
    {8, u"BIN2DEC", 1, 1, 1, "", 0},
    {9, u"BIN2HEX", -1, 1, 1, "", 0},
    {10, u"BIN2OCT", -1, 1, 1, "", 0},
    {11, u"COMPLEX", -1, 1, 1, "", 0},
    {12, u"CONVERT", 3, 1, 1, "", 0},
    {13, u"COUPDAYBS", -1, 1, 1, "", 0},
    {14, u"COUPDAYS", -1, 1, 1, "", 0},
    {15, u"COUPDAYSNC", -1, 1, 1, "", 0},
    {16, u"COUPNCD", -1, 1, 1, "", 0},
    {17, u"COUPNUM", -1, 1, 1, "", 0},
    {18, u"COUPPCD", -1, 1, 1, "", 0},
    {19, u"CUMIPMT", 6, 1, 1, "", 0},
    {20, u"CUMPRINC", 6, 1, 1, "", 0},
    {21, u"DEC2BIN", -1, 1, 1, "", 0},
    {22, u"DEC2HEX", -1, 1, 1, "", 0},
    {23, u"DEC2OCT", -1, 1, 1, "", 0},
    {24, u"DELTA", -1, 1, 1, "", 0},
    {25, u"DISC", -1, 1, 1, "", 0},
    {26, u"DOLLARDE", 2, 1, 1, "", 0},
    {27, u"DOLLARFR", 2, 1, 1, "", 0},
    {28, u"DURATION", -1, 1, 1, "", 0},
    {29, u"EDATE", 2, 1, 1, "", 0},
    {30, u"EFFECT", 2, 1, 1, "", 0},
    {31, u"EOMONTH", 2, 1, 1, "", 0},
    {32, u"ERF", -1, 1, 1, "", 0},
    {33, u"ERFC", 1, 1, 1, "", 0},
    {34, u"FACTDOUBLE", 1, 1, 1, "", 0},
    {35, u"FVSCHEDULE", 2, 1, 1, "12", 0},
    {36, u"GCD", -1, 0, 1, "", 0},
    {37, u"GESTEP", -1, 1, 1, "", 0},
    {38, u"HEX2BIN", -1, 1, 1, "", 0},
    {39, u"HEX2DEC", 1, 1, 1, "", 0},
    {40, u"HEX2OCT", -1, 1, 1, "", 0},
    {41, u"IMABS", 1, 1, 1, "", 0},
    {42, u"IMAGINARY", 1, 1, 1, "", 0},
    {43, u"IMARGUMENT", 1, 1, 1, "", 0},
    {44, u"IMCONJUGATE", 1, 1, 1, "", 0},
    {45, u"IMCOS", 1, 1, 1, "", 0},
    {46, u"IMDIV", 2, 1, 1, "", 0},
    {47, u"IMEXP", 1, 1, 1, "", 0},
    {48, u"IMLN", 1, 1, 1, "", 0},
    {49, u"IMLOG10", 1, 1, 1, "", 0},
    {50, u"IMLOG2", 1, 1, 1, "", 0},
    {51, u"IMPOWER", 2, 1, 1, "", 0},
    {52, u"IMPRODUCT", -1, 0, 1, "", 0},
    {53, u"IMREAL", 1, 1, 1, "", 0},
    {54, u"IMSIN", 1, 1, 1, "", 0},
    {55, u"IMSQRT", 1, 1, 1, "", 0},
    {56, u"IMSUB", 2, 1, 1, "", 0},
    {57, u"IMSUM", -1, 0, 1, "", 0},
    {58, u"INTRATE", -1, 1, 1, "", 0},
    {59, u"ISEVEN", 1, 1, 1, "", 0},
    {60, u"ISODD", 1, 1, 1, "", 0},
    {61, u"LCM", -1, 0, 1, "", 0},
    {62, u"MDURATION", -1, 1, 1, "", 0},
    {63, u"MROUND", 2, 1, 1, "", 0},
    {64, u"MULTINOMIAL", -1, 0, 1, "", 0},
    {65, u"NETWORKDAYS", -1, 1, 1, "110", 0},
    {66, u"NOMINAL", 2, 1, 1, "", 0},
    {67, u"OCT2BIN", -1, 1, 1, "", 0},
    {68, u"OCT2DEC", 1, 1, 1, "", 0},
    {69, u"OCT2HEX", -1, 1, 1, "", 0},
    {70, u"ODDFPRICE", -1, 1, 1, "", 0},
    {71, u"ODDFYIELD", -1, 1, 1, "", 0},
    {72, u"ODDLPRICE", -1, 1, 1, "", 0},
    {73, u"ODDLYIELD", -1, 1, 1, "", 0},
    {74, u"PRICE", -1, 1, 1, "", 0},
    {75, u"PRICEDISC", -1, 1, 1, "", 0},
    {76, u"PRICEMAT", -1, 1, 1, "", 0},
    {77, u"QUOTIENT", 2, 1, 1, "", 0},
    {78, u"RANDBETWEEN", 2, 1, 1, "", 1},
    {79, u"RECEIVED", -1, 1, 1, "", 0},
    {80, u"SERIESSUM", 4, 1, 1, "1110", 0},
    {81, u"SQRTPI", 1, 1, 1, "", 0},
    {82, u"TBILLEQ", 3, 1, 1, "", 0},
    {83, u"TBILLPRICE", 3, 1, 1, "", 0},
    {84, u"TBILLYIELD", 3, 1, 1, "", 0},
    {85, u"WEEKNUM", -1, 1, 1, "", 0},
    {86, u"WORKDAY", -1, 1, 1, "110", 0},
    {87, u"XIRR", -1, 0, 1, "001", 0},
    {88, u"XNPV", 3, 0, 1, "100", 0},
    {89, u"YEARFRAC", -1, 1, 1, "", 0},
    {90, u"YIELD", -1, 1, 1, "", 0},
    {91, u"YIELDDISC", -1, 1, 1, "", 0},
    {92, u"YIELDMAT", -1, 1, 1, "", 0},
};

// N is deduced from the array argument, so rows can be added to a table without keeping a count
// anywhere.
template <size_t N>
void Fill(THashFunc& Table, const TFuncDef (&Defs)[N]) {
  // The argument order of SetValue differs from the field order of TFuncDef: volatility comes
  // before the class, and the argument count after it. All of these are plain integers, so a
  // swapped pair would compile and quietly corrupt the table.
  for (const auto& d : Defs) Table.SetValue(d.Name, d.Ptg, d.ArgClasses, d.Vol, d.Class, d.ArgsCnt, d.RetClass);
}

// The number index is keyed by strings, so numbers are written out in decimal: 345 becomes u"345".
// The digits and a minus sign are ASCII, which makes widening char by char exact. Storing and
// looking up must both go through this function to agree on the key.
WideString DecimalKey(int32_t Value) {
  const std::string s = std::to_string(Value);
  return WideString(s.begin(), s.end());
}

// Folds only a to z, independent of the locale, so a key is the same on every machine. Accented
// and other non-ASCII letters stay as they are, and two names differing only in the case of such a
// letter are different keys.
WideString UpperAscii(std::u16string_view s) {
  WideString r(s);
  for (auto& c : r)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return r;
}

}  // namespace

// Index is 1-based. With IF, whose ArgClasses is "100" and Class is 1, argument 1 gives 1,
// arguments 2 and 3 give 0, and argument 4 falls back to Class, 1. Zero and negative indexes also
// get the fallback instead of reading outside the list.
int32_t THashFuncEntry::GetArgClass(int32_t Index) const {
  if (Index >= 1 && Index <= FArgClassLen()) return FArgClass[static_cast<size_t>(Index - 1)];
  return FClass;
}

// Adds a function or overwrites the one already stored under the same name regardless of ASCII
// case. The entry is kept under the upper-case key, while FName keeps the spelling that was passed
// in.
void THashFunc::SetValue(const WideString& Name, int32_t Ptg, const std::string& ArgClasses, int32_t Vol,
                         int32_t Class, int32_t ArgsCnt, int32_t RetClass) {
  const WideString key = UpperAscii(Name);
  // The unchecked cast relies on this table creating its entries as THashFuncEntry; a table that
  // creates another entry type would make the writes below undefined.
  auto* e = static_cast<THashFuncEntry*>(GetOrCreateEntry(key));
  e->FPtg = Ptg;
  e->FVol = Vol;
  e->FClass = Class;
  e->FArgsCnt = ArgsCnt;
  e->FRetClass = RetClass;
  e->FName = Name;
  // The entry may be an existing one, whose old classes would otherwise stay in front of the new
  // ones and shift every argument.
  e->FArgClass.clear();
  // Digits 0 to 2 are taken as classes; any other character stands for the default Class, so it
  // can hold the place of an argument without naming its class.
  for (char c : ArgClasses) e->FArgClass.push_back(static_cast<uint8_t>(c >= '0' && c <= '2' ? c - '0' : Class));
  // Maps the number to the key, not to the entry, so a lookup by number takes a second step
  // through the name.
  FPtgHash.SetValue(DecimalKey(Ptg), key);
}

// Name goes to the lookup as given, whereas entries are stored under upper-case keys. Callers
// holding user-typed text should fold it first, as TXLSExternalBook does with UpperAscii.
const THashFuncEntry* THashFunc::GetValue(std::u16string_view Name) const {
  return static_cast<const THashFuncEntry*>(FindEntry(Name));
}

// Gives the upper-case key recorded by SetValue, which can differ from the spelling in the entry's
// FName.
WideString THashFunc::GetName(int32_t Ptg) const { return FPtgHash.GetValue(DecimalKey(Ptg)); }

// Three kinds of answer: a fixed count from 0 up, -1 for a variable count, and -2 for a number
// that is not in the table. Testing only for a negative result would mix up the last two.
int32_t THashFunc::GetArgsCnt(int32_t Ptg) const {
  const THashFuncEntry* e = GetEntryByPtg(Ptg);
  return e ? e->FArgsCnt : -2;
}

// Built-in and add-in numbers both start at 0 and overlap: 4 is SUM here and BESSELI in the add-in
// table. The two sets therefore need separate THashFunc objects, or their entries in the number
// index would collide.
void THashFunc::FillBuiltIn() { Fill(*this, kBuiltInFuncs); }
void THashFunc::FillAddin() { Fill(*this, kAddinFuncs); }

// The encoded form is computed from the member FUrl, because the parameter has been moved from by
// then. Members are initialised in declaration order, so FUrl must stay declared before
// FEncodedUrl.
TXLSExternalBook::TXLSExternalBook(WideString Url) : FUrl(std::move(Url)), FEncodedUrl(EncodeSupBookUrl(FUrl)) {}

// For a function known by name alone: its number is the count of functions before the call, and it
// gets a variable argument count, reference arguments, a value result and no volatility.
void TXLSExternalBook::AddFunc(const WideString& Name) {
  AddFunc(Name, FFuncCount, 0, ocReference, -1, ocValue);
}

// Passes an empty class list, so that every argument takes Class.
void TXLSExternalBook::AddFunc(const WideString& Name, int32_t Ptg, int32_t Vol, int32_t Class, int32_t ArgsCnt,
                               int32_t RetClass) {
  AddFunc(Name, Ptg, std::string(), Vol, Class, ArgsCnt, RetClass);
}

void TXLSExternalBook::AddFunc(const WideString& Name, int32_t Ptg, const std::string& ArgClasses, int32_t Vol,
                               int32_t Class, int32_t ArgsCnt, int32_t RetClass) {
  // The test has to come before SetValue, after which the name would always be found. Only new
  // names raise the count: adding "Foo" and then "FOO" counts once, and the second call replaces
  // the first definition.
  if (!FFuncs.GetValue(UpperAscii(Name))) ++FFuncCount;
  FFuncs.SetValue(Name, Ptg, ArgClasses, Vol, Class, ArgsCnt, RetClass);
}

const THashFuncEntry* TXLSExternalBook::GetFunctionEntry(const WideString& Name) const {
  return FFuncs.GetValue(UpperAscii(Name));
}

// Index is 1-based while FSheets counts from 0, so 1 reads item 0. An index outside the list gives
// an empty name rather than an error.
WideString TXLSExternalBook::GetSheetName(int32_t Index) const {
  if (Index < 1 || Index > FSheets.Count()) return {};
  return FSheets.GetItem(Index - 1);
}

// Puts the add-in book at position 0, ahead of any book added later. FBook is the pointer used for
// access and FOwned only keeps the object alive; moving the item into the array moves the
// ownership but not the book, so FBook stays valid.
TXLSExtBookList::TXLSExtBookList() {
  TXLSExtBookItem addin;
  addin.FOwned = CreateAddonFuncsBook();
  addin.FBook = addin.FOwned.get();
  FArr.push_back(std::move(addin));
}

// Stores a borrowed pointer: FOwned is not set, so the caller must keep the book alive as long as
// the list uses it. A null pointer is ignored, and so is a book whose URL equals that of a listed
// one, the add-in book's included; the caller is not told.
void TXLSExtBookList::Add(TXLSExternalBook* Book) {
  if (!Book || IndexOfUrl(Book->FUrl) >= 0) return;
  TXLSExtBookItem item;
  item.FBook = Book;
  FArr.push_back(std::move(item));
}

// Returns a 0-based position or -1. It compares the plain FUrl, not the encoded form, character by
// character, so spellings that differ in case count as different books.
int32_t TXLSExtBookList::IndexOfUrl(const WideString& Url) const {
  for (size_t i = 0; i < FArr.size(); ++i)
    if (FArr[i].FBook->FUrl == Url) return static_cast<int32_t>(i);
  return -1;
}

// The functions go straight into the book's table with the numbers given in kAddinFuncs, not
// through AddFunc, which would number them by count.
std::unique_ptr<TXLSExternalBook> CreateAddonFuncsBook() {
  auto book = std::make_unique<TXLSExternalBook>(WideString());
  book->FFuncs.FillAddin();
  return book;
}

// Turns a path into control codes: 1 plus a letter for a drive, 3 for a backslash, 4 for a parent
// folder. "C:\dir\a.xls" becomes 1, 1, "Cdir", 3, "a.xls", where the first 1 marks the whole
// string as encoded. A bare name such as "a.xls" needs no code and comes back unchanged, without
// the mark.
WideString EncodeSupBookUrl(const WideString& Url) {
  WideString out;
  bool encoded = false;
  size_t i = 0;
  if (Url.size() >= 2 && Url[1] == u':') {
    out.push_back(u'\x01');
    out.push_back(Url[0]);
    i = 2;
    // The drive code already implies the backslash after the colon. Keeping it would add a code 3
    // and decode to a doubled separator.
    if (i < Url.size() && Url[i] == u'\\') ++i;
    encoded = true;
  }
  while (i < Url.size()) {
    if (Url[i] == u'\\') {
      out.push_back(u'\x03');
      ++i;
      // Replacing even one separator requires the leading mark; without it DecodeSupBookUrl would
      // return the string with its codes still inside.
      encoded = true;
    } else if (Url.compare(i, 2, u"..") == 0) {
      out.push_back(u'\x04');
      i += 2;
      // Code 4 stands for the two dots and their separator together, so "..\a.xls" becomes 1, 4,
      // "a.xls" and decodes back to the same text.
      if (i < Url.size() && Url[i] == u'\\') ++i;
      encoded = true;
    } else {
      out.push_back(Url[i++]);
    }
  }
  return encoded ? u'\x01' + out : Url;
}

// Reverses EncodeSupBookUrl. Text without the leading mark is taken as a plain name and returned
// as it is, and so is a string that consists of the mark alone.
WideString DecodeSupBookUrl(const WideString& Url) {
  if (Url.size() < 2 || Url[0] != u'\x01') return Url;
  WideString out;
  // Starts after the mark. In 1, 1, "Cdir", 3, "a.xls" the second 1 is then read as a drive code,
  // giving "C:\dir\a.xls".
  for (size_t i = 1; i < Url.size(); ++i) {
    const char16_t c = Url[i];
    // Setting bit 0x20 folds ASCII case, so one range check covers both: C (0x43) becomes c
    // (0x63). The length test comes first, so a code at the very end never reads past the string.
    const bool letterFollows = i + 1 < Url.size() && ((Url[i + 1] | 0x20) >= u'a' && (Url[i + 1] | 0x20) <= u'z');
    if (c == u'\x01' && letterFollows) {
      // The increment consumes the drive letter, which would otherwise be copied a second time on
      // the next pass. A code 1 with no letter after it falls through to the last branch and is
      // copied unchanged.
      out.push_back(Url[++i]);
      out += u":\\";
    } else if (c == u'\x02') {
      out += u"C:\\";
    } else if (c == u'\x03') {
      out += u"\\";
    } else if (c == u'\x04') {
      out += u"..\\";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace rz

/*
 * Maps language codes to the terminological three-letter code by searching one constant table from
 * the top. One function looks up two-letter codes, the other three-letter codes in either of their
 * forms. Both compare only the leading letters of the input, so a longer text such as "en-US"
 * still finds its row. When no row matches they return "und", so the result is never null, and it
 * points to constant storage that the caller must not free.
 */
#include "lib/Iso639.h"

#include <algorithm>

namespace KvMetaData {
namespace {

// One language in its three spellings. Each array has room for the letters and the terminating
// NUL, and BeginsWith derives the number of letters to compare from that array size.
struct Language {
    char alpha2[3];
    char terminological[4];
    // Differs from the terminological code in some rows only, such as "ger" against "deu";
    // elsewhere the same code is repeated, so that a lookup needs no special case for an empty
    // field.
    char bibliographic[4];
};

// The lookups return pointers into these rows, which live as long as the program. Every new row
// needs all three codes, which the assertion below the table enforces.
constexpr Language Iso639LanguageTable[] = {
    {"aa", "aar", "aar"}, {"ab", "abk", "abk"}, {"ae", "ave", "ave"}, {"af", "afr", "afr"}, {"ak", "aka", "aka"},
    {"am", "amh", "amh"}, {"an", "arg", "arg"}, {"ar", "ara", "ara"}, {"as", "asm", "asm"}, {"av", "ava", "ava"},
    {"ay", "aym", "aym"}, {"az", "aze", "aze"}, {"ba", "bak", "bak"}, {"be", "bel", "bel"}, {"bg", "bul", "bul"},
    {"bh", "bih", "bih"}, {"bm", "bam", "bam"}, {"bn", "ben", "ben"}, {"bo", "bod", "tib"}, {"br", "bre", "bre"},
    {"bs", "bos", "bos"}, {"ca", "cat", "cat"}, {"ce", "che", "che"}, {"ch", "cha", "cha"}, {"co", "cos", "cos"},
    {"cr", "cre", "cre"}, {"cs", "ces", "cze"}, {"cu", "chu", "chu"}, {"cv", "chv", "chv"}, {"cy", "cym", "wel"},
    {"da", "dan", "dan"}, {"de", "deu", "ger"}, {"dv", "div", "div"}, {"dz", "dzo", "dzo"}, {"ee", "ewe", "ewe"},
    {"el", "ell", "gre"}, {"en", "eng", "eng"}, {"eo", "epo", "epo"}, {"es", "spa", "spa"}, {"et", "est", "est"},
    {"eu", "eus", "baq"}, {"fa", "fas", "per"}, {"ff", "ful", "ful"}, {"fi", "fin", "fin"}, {"fj", "fij", "fij"},
    {"fo", "fao", "fao"}, {"fr", "fra", "fre"}, {"fy", "fry", "fry"}, {"ga", "gle", "gle"}, {"gd", "gla", "gla"},
    {"gl", "glg", "glg"}, {"gn", "grn", "grn"}, {"gu", "guj", "guj"}, {"gv", "glv", "glv"}, {"ha", "hau", "hau"},
    {"he", "heb", "heb"}, {"hi", "hin", "hin"}, {"ho", "hmo", "hmo"}, {"hr", "hrv", "hrv"}, {"ht", "hat", "hat"},
    {"hu", "hun", "hun"}, {"hy", "hye", "arm"}, {"hz", "her", "her"}, {"ia", "ina", "ina"}, {"id", "ind", "ind"},
    {"ie", "ile", "ile"}, {"ig", "ibo", "ibo"}, {"ii", "iii", "iii"}, {"ik", "ipk", "ipk"}, {"io", "ido", "ido"},
    {"is", "isl", "ice"}, {"it", "ita", "ita"}, {"iu", "iku", "iku"}, {"ja", "jpn", "jpn"}, {"jv", "jav", "jav"},
    {"ka", "kat", "geo"}, {"kg", "kon", "kon"}, {"ki", "kik", "kik"}, {"kj", "kua", "kua"}, {"kk", "kaz", "kaz"},
    {"kl", "kal", "kal"}, {"km", "khm", "khm"}, {"kn", "kan", "kan"}, {"ko", "kor", "kor"}, {"kr", "kau", "kau"},
    {"ks", "kas", "kas"}, {"ku", "kur", "kur"}, {"kv", "kom", "kom"}, {"kw", "cor", "cor"}, {"ky", "kir", "kir"},
    {"la", "lat", "lat"}, {"lb", "ltz", "ltz"}, {"lg", "lug", "lug"}, {"li", "lim", "lim"}, {"ln", "lin", "lin"},
    {"lo", "lao", "lao"}, {"lt", "lit", "lit"}, {"lu", "lub", "lub"}, {"lv", "lav", "lav"}, {"mg", "mlg", "mlg"},
    {"mh", "mah", "mah"}, {"mi", "mri", "mao"}, {"mk", "mkd", "mac"}, {"ml", "mal", "mal"}, {"mn", "mon", "mon"},
    {"mr", "mar", "mar"}, {"ms", "msa", "may"}, {"mt", "mlt", "mlt"}, {"my", "mya", "bur"}, {"na", "nau", "nau"},
    {"nb", "nob", "nob"}, {"nd", "nde", "nde"}, {"ne", "nep", "nep"}, {"ng", "ndo", "ndo"}, {"nl", "nld", "dut"},
    {"nn", "nno", "nno"}, {"no", "nor", "nor"}, {"nr", "nbl", "nbl"}, {"nv", "nav", "nav"}, {"ny", "nya", "nya"},
    {"oc", "oci", "oci"}, {"oj", "oji", "oji"}, {"om", "orm", "orm"}, {"or", "ori", "ori"}, {"os", "oss", "oss"},
    {"pa", "pan", "pan"}, {"pi", "pli", "pli"}, {"pl", "pol", "pol"}, {"ps", "pus", "pus"}, {"pt", "por", "por"},
    {"qu", "que", "que"}, {"rm", "roh", "roh"}, {"rn", "run", "run"}, {"ro", "ron", "rum"}, {"ru", "rus", "rus"},
    {"rw", "kin", "kin"}, {"sa", "san", "san"}, {"sc", "srd", "srd"}, {"sd", "snd", "snd"}, {"se", "sme", "sme"},
    {"sg", "sag", "sag"}, {"si", "sin", "sin"}, {"sk", "slk", "slo"}, {"sl", "slv", "slv"}, {"sm", "smo", "smo"},
    {"sn", "sna", "sna"}, {"so", "som", "som"}, {"sq", "sqi", "alb"}, {"sr", "srp", "srp"}, {"ss", "ssw", "ssw"},
    {"st", "sot", "sot"}, {"su", "sun", "sun"}, {"sv", "swe", "swe"}, {"sw", "swa", "swa"}, {"ta", "tam", "tam"},
    {"te", "tel", "tel"}, {"tg", "tgk", "tgk"}, {"th", "tha", "tha"}, {"ti", "tir", "tir"}, {"tk", "tuk", "tuk"},
    {"tl", "tgl", "tgl"}, {"tn", "tsn", "tsn"}, {"to", "ton", "ton"}, {"tr", "tur", "tur"}, {"ts", "tso", "tso"},
    {"tt", "tat", "tat"}, {"tw", "twi", "twi"}, {"ty", "tah", "tah"}, {"ug", "uig", "uig"}, {"uk", "ukr", "ukr"},
    {"ur", "urd", "urd"}, {"uz", "uzb", "uzb"}, {"ve", "ven", "ven"}, {"vi", "vie", "vie"}, {"vo", "vol", "vol"},
    {"wa", "wln", "wln"}, {"wo", "wol", "wol"}, {"xh", "xho", "xho"}, {"yi", "yid", "yid"}, {"yo", "yor", "yor"},
    {"za", "zha", "zha"}, {"zh", "zho", "chi"}, {"zu", "zul", "zul"},
};

/// Every code of the table has all its letters.
constexpr bool IsComplete(const Language& language) {
    // The views end at the first NUL, so a code that is too short shows up as a smaller size. A
    // code that is too long does not get this far, as the literal would not fit its array.
    return std::string_view(language.alpha2).size() == 2 && std::string_view(language.terminological).size() == 3 &&
           std::string_view(language.bibliographic).size() == 3;
}
// Checked while compiling: a row such as {"de", "de", "ger"} would otherwise be accepted with zero
// padding and then miss the input "deu".
static_assert(std::ranges::all_of(Iso639LanguageTable, IsComplete));

/// Whether the code begins with the letters, which are compared one by one: most rows differ in the first, and a
/// code without a row of its own, such as "und", is compared with all of them.
template <size_t kSize>
bool BeginsWith(std::string_view code, const char (&letters)[kSize]) {
    // kSize counts the NUL, so "de" has kSize 3 and two letters are compared. The length test must
    // come first, because std::equal reads that many characters from `code` without checking its
    // end; an empty or shorter code simply does not match.
    return code.size() >= kSize - 1 && std::equal(letters, letters + kSize - 1, code.begin());
}

}  // namespace

// Not suited to three-letter input: "est" begins with "es" and so gives "spa", not "est". Such
// codes belong in NormalizeIso639Code.
const char* ConvertIso639Alpha2ToAlpha3(std::string_view code) {
    for (const Language& language : Iso639LanguageTable) {
        // For "de" the row {"de", "deu", "ger"} matches and "deu" is returned. The comparison is
        // exact, so "DE" finds no row.
        if (BeginsWith(code, language.alpha2)) return language.terminological;
    }
    return kUndeterminedLanguage;
}

const char* NormalizeIso639Code(std::string_view code) {
    for (const Language& language : Iso639LanguageTable) {
        // Either spelling leads to the same result: "ger" matches the bibliographic code and "deu"
        // the terminological one, and both return "deu". A two-letter "de" is too short for either
        // test and ends as "und".
        if (BeginsWith(code, language.bibliographic) || BeginsWith(code, language.terminological)) {
            return language.terminological;
        }
    }
    return kUndeterminedLanguage;
}

}  // namespace KvMetaData

// The numbered genres of ID3v1, which ID3v2 and MP4 tags refer to as well.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace KvMetaData {

/// Hosts have these names in their databases, so the odd spellings stay.
// clang-format off
inline constexpr std::array<std::u16string_view, 148> Id3v1GenreTable = {
    u"Blues", u"Classic Rock", u"Country", u"Dance", u"Disco", u"Funk", u"Grunge", u"Hip-Hop", u"Jazz", u"Metal",
    u"New Age", u"Oldies", u"Other", u"Pop", u"R&B", u"Rap", u"Reggae", u"Rock", u"Techno", u"Industrial",
    u"Alternative", u"Ska", u"Death Metal", u"Pranks", u"Soundtrack", u"Euro-Techno", u"Ambient", u"Trip-Hop", u"Vocal",
    u"Jazz+Funk", u"Fusion", u"Trance", u"Classical", u"Instrumental", u"Acid", u"House", u"Game", u"Sound Clip",
    u"Gospel", u"Noise", u"Alternative Rock", u"Bass", u"Soul", u"Punk", u"Space", u"Meditative", u"Instrumental Pop",
    u"Instrumental Rock", u"Ethnic", u"Gothic", u"Darkwave", u"Techno-Industrial", u"Electronic", u"Pop-Folk",
    u"Eurodance", u"Dream", u"Southern Rock", u"Comedy", u"Cult", u"Gangsta", u"Top 40", u"Christian Rap", u"Pop/Funk",
    u"Jungle", u"Native US", u"Cabaret", u"New Wave", u"Psychadelic", u"Rave", u"Showtunes", u"Trailer", u"Lo-Fi",
    u"Tribal", u"Acid Punk", u"Acid Jazz", u"Polka", u"Retro", u"Musical", u"Rock & Roll", u"Hard Rock", u"Folk",
    u"Folk-Rock", u"National Folk", u"Swing", u"Fast Fusion", u"Bebob", u"Latin", u"Revival", u"Celtic", u"Bluegrass",
    u"Avantgarde", u"Gothic Rock", u"Progressive Rock", u"Psychedelic Rock", u"Symphonic Rock", u"Slow Rock",
    u"Big Band", u"Chorus", u"Easy Listening", u"Acoustic 100", u"Humour", u"Speech", u"Chanson", u"Opera",
    u"Chamber Music", u"Sonata", u"Symphony", u"Booty Bass", u"Primus", u"Porn Groove", u"Satire", u"Slow Jam", u"Club",
    u"Tango", u"Samba", u"Folklore", u"Ballad", u"Power Ballad", u"Rhytmic Soul", u"Freestyle", u"Duet", u"Punk Rock",
    u"Drum Solo", u"Acapella", u"Euro-House", u"Dance Hall", u"Goa", u"Drum & Bass", u"Club-House", u"Hardcore",
    u"Terror", u"Indie", u"BritPop", u"Negerpunk", u"Polsk Punk", u"Beat", u"Christian Gangsta", u"Heavy Metal",
    u"Black Metal", u"Crossover", u"Contemporary C", u"Christian Rock", u"Merengue", u"Salsa", u"Thrash Metal",
    u"Anime", u"JPop", u"SynthPop",
};
// clang-format on

/// The numbers that players added after the table above. ID3v2 texts refer to them as well; ID3v1 and MP4 do not.
// clang-format off
inline constexpr std::array<std::u16string_view, 44> LaterGenreTable = {
    u"Abstract", u"Art Rock", u"Baroque", u"Bhangra", u"Big Beat", u"Breakbeat", u"Chillout", u"Downtempo", u"Dub",
    u"EBM", u"Eclectic", u"Electro", u"Electroclash", u"Emo", u"Experimental", u"Garage", u"Global", u"IDM",
    u"Illbient", u"Industro-Goth", u"Jam Band", u"Krautrock", u"Leftfield", u"Lounge", u"Math Rock", u"New Romantic",
    u"Nu-Breakz", u"Post-Punk", u"Post-Rock", u"Psytrance", u"Shoegaze", u"Space Rock", u"Trop Rock", u"World Music",
    u"Neoclassical", u"Audiobook", u"Audio Theatre", u"Neue Deutsche Welle", u"Podcast", u"Indie Rock", u"G-Funk",
    u"Dubstep", u"Garage Rock", u"Psybient",
};
// clang-format on

/// The genre that an ID3v2 text names by its number.
constexpr std::optional<std::u16string_view> Id3v2GenreName(size_t number) {
    if (number < Id3v1GenreTable.size()) return Id3v1GenreTable[number];
    number -= Id3v1GenreTable.size();
    if (number < LaterGenreTable.size()) return LaterGenreTable[number];
    return std::nullopt;
}

/// The number that stands for no genre.
inline constexpr uint8_t kNoGenre = 255;

}  // namespace KvMetaData

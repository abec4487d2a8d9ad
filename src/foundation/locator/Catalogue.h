// What the installation locator knows: the product family's catalogue and its shared modules.
#pragma once

#include <string_view>

namespace KvMetaData {

// Must equal the id of a GENERATION below. GetRegistryKey compares it with the selected generation
// to decide whether write rights are kept.
inline constexpr int kCurrentGeneration = 1010;
/// This line keeps everything that it shares in the one location for all.
inline constexpr int kStandAloneProductLine = 2;

// The locator finds elements and attributes by these exact spellings, and the first match among
// siblings wins, so ids and names must be unique there. What is left out counts as well:
// generation 1000 has no REGISTRY-SHARED-FOR-LINES, and asking for it throws kNoLocation. The byte
// order mark stands in a literal of its own because a raw string does not interpret escapes.
inline constexpr std::string_view kProductCatalogue =
    "\xEF\xBB\xBF"
    R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KELV>
  <GENERATION id="1000" name="Previous">
    <PRODUCT-LINE id="1" name="Suite">
      <FOLDERS ALLUSERS="Kelvra\1000" CURRENTUSER="Kelvra\1000" SHARED-FOR-ALL="Kelvra" SHARED-FOR-GENERATION="Kelvra\1000\Shared"/>
      <REGISTRY-SHARED-FOR-ALL HKLM="Software\Kelvra\Shared" HKCU="Software\Kelvra\Shared"/>
      <REGISTRY-INSTALLATION HKLM="Software\Kelvra\1000\Installation"/>
    </PRODUCT-LINE>
  </GENERATION>
  <GENERATION id="1010" name="Current">
    <PRODUCT-LINE id="1" name="Suite">
      <FOLDERS ALLUSERS="Kelvra\1010" CURRENTUSER="Kelvra\1010" SHARED-FOR-ALL="Kelvra" SHARED-FOR-GENERATION="Kelvra\1010\Shared"/>
      <REGISTRY-SHARED-FOR-ALL HKLM="Software\Kelvra\Shared" HKCU="Software\Kelvra\Shared"/>
      <REGISTRY-SHARED-FOR-LINES HKLM="Software\Kelvra\1010\Shared" HKCU="Software\Kelvra\1010\Shared"/>
      <REGISTRY-SHARED-FOR-APPLICATIONS HKLM="Software\Kelvra\1010\Suite\Shared" HKCU="Software\Kelvra\1010\Suite\Shared"/>
      <REGISTRY-INSTALLATION HKLM="Software\Kelvra\1010\Installation" HKCU="Software\Kelvra\1010\Installation"/>
      <REGISTRY-APPLICATIONS HKLM="Software\Kelvra\1010\Suite" HKCU="Software\Kelvra\1010\Suite"/>
      <APPLICATION id="1" name="Kelvra.Player" subkey="Player" folder="Player"/>
      <APPLICATION id="2" name="Kelvra.Server" subkey="Server"/>
    </PRODUCT-LINE>
    <PRODUCT-LINE id="2" name="StandAlone">
      <FOLDERS ALLUSERS="Kelvra" CURRENTUSER="Kelvra" SHARED-FOR-ALL="Kelvra" SHARED-FOR-GENERATION="Kelvra"/>
      <REGISTRY-SHARED-FOR-ALL HKLM="Software\Kelvra\Shared" HKCU="Software\Kelvra\Shared"/>
      <REGISTRY-INSTALLATION HKLM="Software\Kelvra\Installation" HKCU="Software\Kelvra\Installation"/>
      <REGISTRY-APPLICATIONS HKLM="Software\Kelvra" HKCU="Software\Kelvra"/>
    </PRODUCT-LINE>
  </GENERATION>
</KELV>)";

// Has the same KELV root as the catalogue, as Load demands of both. A locator holds only one of
// the two documents, so looking up modules and products takes two locators. GetModuleFileName
// reads the "win" attribute.
inline constexpr std::string_view kModuleList = R"(<?xml version="1.0" encoding="utf-8" standalone="yes"?>
<KELV>
  <MODULE id="1" win="KvMetaData.dll" linux="libKvMetaData.so"/>
  <MODULE id="2" win="DiZuruRezover.dll" linux="libDiZuruRezover.so"/>
</KELV>)";

}  // namespace KvMetaData

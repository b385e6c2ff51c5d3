// The product's addresses and notices: settings of this build, chosen by
// its maker (web site, support address, the WAV and MP3 converter's page).
#pragma once

namespace tarnwick {

// Web address of Brindle, the maker's converter between WAV and MP3.
inline constexpr const char kBrindleAddress[] = "https://www.velmora.example/brindle/";

// The support e-mail address named at the end of the failure summary, in
// the About box and by Feedback and Support.
inline constexpr const char kSupportAddress[] = "support@tarnwick.invalid";

// The product web site's root, ending in a slash: the home page, the base of
// the update check and the address in the recommendation mail.
inline constexpr const char kWebSiteAddress[] = "https://tarnwick.example/";

// The LAME project's web site, linked from the About box.
inline constexpr const char kLameAddress[] = "https://lame.sourceforge.io/";

// The maker's notice in the About box, two lines.
inline constexpr const char kMakerNoticeLine1[] = "Copyright (C) 2026 Velmora.";
inline constexpr const char kMakerNoticeLine2[] = "Free to use and to pass on.";

}  // namespace tarnwick

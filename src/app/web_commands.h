// The texts the web and mail commands open. Shared by the Help menu and the
// About box, whose buttons do exactly what the menu items do.
#pragma once

#include <QString>

namespace tarnwick::app {

// The product web site's root.
QString HomepageUrl();
// The update page, naming this program's version.
QString UpdateCheckUrl();
// "mailto:" and the support address.
QString FeedbackUrl();
// The recommendation mail: subject and body, percent-encoded.
QString TellFriendUrl();
QString TellFriendSubject();
QString TellFriendBody();
// The LAME project's web site.
QString LameUrl();

}  // namespace tarnwick::app

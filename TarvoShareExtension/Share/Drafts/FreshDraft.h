#pragma once
// What a server's draft holds the first time a share needs it: the remembered draft cleaned up
// for this payload and server, and the intent that follows the person to another server. Pure
// functions; the share's start and a change of server apply them.
#include <optional>
#include <string_view>

#include "TarvoShareExtension/Share/Model/Draft.h"
#include "TarvoShareExtension/Share/Model/ServerResolution.h"

namespace tarvo::share {

// The draft a server starts with in this share, from its remembered draft (the prior; absent
// when nothing is stored for it): the prior cleaned up (folder, command, working directory and
// script paths normalised), the action forced to upload unless the payload is text or a link,
// the remembered kind trimmed (this payload's default only when it is blank), the notification
// events derived from the server's push settings unless the prior customised them. Built by the
// normalising initialiser.
Draft freshInvocationDraft(std::string_view serverID, std::string_view replyTo, const std::optional<Draft>& prior,
                           std::string_view typeKey, const Servers& servers);

// The intent of the share follows the user to another server: the fresh draft of the target
// takes the action, the kind (the screen's, untrimmed, unless it is blank: then the payload's
// default) and the open-on-next-launch choice of the draft on the screen.
Draft carryingIntent(Draft fresh, const Draft& onScreen, std::string_view typeKey);

}  // namespace tarvo::share

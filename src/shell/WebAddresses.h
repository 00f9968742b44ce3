#pragma once
// The maker's and the forum's addresses, shared by Corvane's Help menu and
// the update agent. The hosts are ours to choose: none of them answers.

namespace web {

inline constexpr char kMakerHost[] = "www.velmoratech.example";
inline constexpr char kUpdateHost[] = "updates.velmoratech.example";
inline constexpr char kForumHost[] = "www.symbianforum.example";

// "Corvane Home" and "Corvane on Symbian Forum...".
inline constexpr char kHomePage[] = "http://www.velmoratech.example/VelmoraTech/";
inline constexpr char kForumTopic[] = "http://www.symbianforum.example/forum/viewtopic.php?t=98915";
// The update agent's server (its version file and setup lie below it).
inline constexpr char kUpdateServer[] = "http://updates.velmoratech.example";

} // namespace web

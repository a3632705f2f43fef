// Who may add a line to the wall, as the command line gives it: the post
// limit and the twit list. The program reads them once, before the session,
// and hands them to the wall screen's run.
#pragma once
#include "door/post_limit.h"
#include "door/twit_list.h"

struct PostRules {
  PostLimit limit;
  TwitList twits;
};

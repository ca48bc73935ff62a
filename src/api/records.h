#pragma once

// Every service record, and the reader that makes them from JSON: `api::read<api::History>(json)`.

#include "api/account.h"
#include "api/conversation.h"
#include "api/login.h"
#include "api/messenger.h"
#include "api/pages.h"
#include "api/record.h"

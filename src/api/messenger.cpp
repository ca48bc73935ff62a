/*
 * Builds the field tables by which the agents pane, web tiles and update offers are read from
 * JSON. Each entry pairs a JSON key with a pointer to the member it fills and a mark such as
 * Required or Default. Every table is a function-local static, built on the first call and
 * returned by reference from then on.
 */
#include "api/messenger.h"

namespace api {

const Record<MessengerThread>& MessengerThread::record() {
    static const Record<MessengerThread> r{
        "MessengerThread",
        {
            api::text("rkey", &MessengerThread::rkey, Required),
            api::text("name", &MessengerThread::name, Required),
            api::text("when", &MessengerThread::when, Required),
        },
    };
    return r;
}

// Equality compares a new member at once, but reading fills it only when it is listed here. The
// members marked ObjectOnly are std::optional, so having no text can be told from having an empty
// one.
const Record<MessengerRow>& MessengerRow::record() {
    static const Record<MessengerRow> r{
        "MessengerRow",
        {
            api::text("name", &MessengerRow::name, Required),
            api::text("label", &MessengerRow::label, Required),
            api::text("handle", &MessengerRow::handle, Required),
            api::activity("state", &MessengerRow::state, Required),
            api::text("line", &MessengerRow::line, Required),
            api::text("when", &MessengerRow::when, ObjectOnly),
            api::text("avatar", &MessengerRow::avatar, ObjectOnly),
            api::text("thread", &MessengerRow::thread, ObjectOnly),
            api::text("incoming", &MessengerRow::incoming, ObjectOnly),
            api::list("threads", &MessengerRow::threads, Default),
        },
    };
    return r;
}

const Record<Messenger>& Messenger::record() {
    static const Record<Messenger> r{
        "Messenger",
        {
            api::flag("on", &Messenger::on, Required),
            api::list("rows", &Messenger::rows, Required),
        },
    };
    return r;
}

// The helper must suit the member's type: f32 goes with the float height, text with the strings.
const Record<Tile>& Tile::record() {
    static const Record<Tile> r{
        "Tile",
        {
            api::text("name", &Tile::name, Required),
            api::f32("height", &Tile::height, Required),
            api::text("html", &Tile::html, Required),
        },
    };
    return r;
}

const Record<Update>& Update::record() {
    static const Record<Update> r{
        "Update",
        {
            api::text("version", &Update::version, Required),
            api::text("url", &Update::url, Required),
            api::text("label", &Update::label, Required),
            api::text("detail", &Update::detail, Required),
        },
    };
    return r;
}

}  // namespace api

/*
 * Turns the layers of a failure into words for the user and for test output, and adds new layers.
 * Each kind of layer has its own wording, picked by std::visit; text() gives only the outermost
 * one, while full_text() joins them all from index 0 inwards.
 */
#include "api/failure.h"

namespace api {

namespace {

struct LayerText {
    std::string operator()(const Message& message) const { return message.text; }
    std::string operator()(const Offline&) const { return "Velmora isn't reachable"; }
    std::string operator()(const Unauthorized&) const {
        return "your sign-in has run out or was ended";
    }
    std::string operator()(const Refused& refused) const {
        return std::to_string(refused.status) + " " + refused.error + ": " + refused.message;
    }
    std::string operator()(const RunNotFound&) const { return "This run is no longer available."; }
};

}  // namespace

std::string text_of(const Layer& layer) { return std::visit(LayerText{}, layer); }

// Index 0 is the outermost layer, so the new one goes in at the front and the others shift back;
// find() then meets it first.
Failure Failure::wrapped(Layer outer) && {
    layers_.insert(layers_.begin(), std::move(outer));
    return std::move(*this);
}

// Works on a copy, so this failure keeps its own layers.
Failure Failure::wrapped(Layer outer) const& { return Failure(*this).wrapped(std::move(outer)); }

std::string Failure::text() const { return layers_.empty() ? std::string() : text_of(layers_[0]); }

std::string Failure::full_text() const {
    std::string text;
    for (std::size_t i = 0; i < layers_.size(); ++i) {
        if (i > 0) text += ": ";
        text += text_of(layers_[i]);
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, const Refused& refused) {
    out << "Refused { status: " << refused.status << ", error: \"" << refused.error
        << "\", message: \"" << refused.message << "\", retry_after: ";
    if (refused.retry_after) {
        out << "Some(" << *refused.retry_after << ")";
    } else {
        out << "None";
    }
    return out << " }";
}

std::ostream& operator<<(std::ostream& out, const Failure& failure) {
    return out << failure.full_text();
}

}  // namespace api

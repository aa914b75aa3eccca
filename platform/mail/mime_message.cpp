// Composing and parsing MIME messages through GMime. See mime_message.h.
#include "platform/mail/mime_message.h"

#include <gmime/gmime.h>

#include <fstream>
#include <iterator>
#include <mutex>

#include "platform/codepage.h"

namespace qel::mail {

namespace {

// GMime must be initialised before its first use, so both ComposeMessage and ParseMessage begin
// with this call.
void InitGMimeOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Frees a GObject at the end of a scope.
template <typename T>
struct Ref {
    T* p = nullptr;
    // Takes over the caller's reference and adds none. Wrap only objects the caller owns, not the
    // lists and parts that GMime's getters lend out, or they are released once too often.
    explicit Ref(T* object) : p(object) { }
    ~Ref()
    {
        if (p != nullptr) g_object_unref(p);
    }
    // A copy would release the same reference twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* get() const { return p; }
};

// A string GMime hands over, freed with g_free.
std::string Taken(char* text)
{
    if (text == nullptr) return {};
    std::string out(text);
    g_free(text);
    return out;
}

// Turns cp1252 text into the UTF-8 that GMime takes, with line breaks and other control bytes
// dropped so that a value cannot begin a header line of its own.
std::string Header(std::string_view text)
{
    return Utf8From1252(HeaderSafe(text));
}

void AddAddress(InternetAddressList* list, const MailAddress& a)
{
    const std::string name = Header(a.name);
    const std::string address = Header(a.address);
    // A null name gives a mailbox with the bare address and no display name.
    InternetAddress* mailbox =
        internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.c_str());
    internet_address_list_add(list, mailbox);
    // The list holds its own reference, so the one from the creation is given up here.
    g_object_unref(mailbox);
}

// Gives the right-hand side of the message id. Without an "@", or with nothing usable after it,
// "localhost" stands in, so the id has a domain part in either case.
std::string DomainOf(std::string_view address)
{
    const std::size_t at = address.rfind('@');
    std::string domain = at == std::string_view::npos ? "" : Header(address.substr(at + 1));
    return domain.empty() ? "localhost" : domain;
}

std::optional<std::string> FileBytes(const std::filesystem::path& path)
{
    std::error_code error;
    // Checked before opening, since opening a FIFO could block. A path that cannot be examined
    // also counts as not regular.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// The caller owns the part returned. Each line, the last one too, ends in "\n", which Written
// later turns into CR LF.
GMimeObject* TextBody(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, Utf8From1252(text).c_str());
    // The choice depends on the text, so it must come after the text is set. It picks an encoding
    // that keeps the body within 7-bit bytes, which any mail server can carry.
    g_mime_part_set_content_encoding(
        GMIME_PART(part),
        g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

GMimeObject* AttachmentPart(const std::string& bytes, std::string_view name)
{
    GMimePart* part = g_mime_part_new_with_type("application", "octet-stream");
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    // DEFAULT says that the stream holds the bytes unencoded. The base64 set on the part below is
    // applied when the message is written.
    Ref<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_object_set_disposition(GMIME_OBJECT(part), "attachment");
    g_mime_part_set_filename(part, Header(name).c_str());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

std::string Written(GMimeObject* object)
{
    GMimeFormatOptions* options = g_mime_format_options_new();
    // Mail travels with CR LF line ends, whatever the platform uses.
    g_mime_format_options_set_newline_format(options, GMIME_NEWLINE_FORMAT_DOS);
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, options, out.get());
    g_mime_format_options_free(options);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The array belongs to the stream, so the bytes are copied out before `out` releases it.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Decoded content of a leaf part, or of an attached message as it stands.
std::string ContentOf(GMimeObject* object)
{
    Ref<GMimeStream> out(g_mime_stream_mem_new());
    // An attached message has no content object of its own; it is written whole, with its headers.
    // If there is nothing to write, the result is empty.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner != nullptr) g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, out.get());
    } else if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object))) {
        // Writing through the wrapper undoes the transfer encoding, so base64 comes out as the
        // original bytes.
        g_mime_data_wrapper_write_to_stream(content, out.get());
    }
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// An attached message is no GMimePart, so its name is looked up in the Content-Disposition header
// and then in Content-Type. The name is returned as the sender gave it, folders included;
// SafeAttachmentName reduces it before a save.
std::string FileNameOf(GMimeObject* object)
{
    if (GMIME_IS_PART(object)) {
        const char* name = g_mime_part_get_filename(GMIME_PART(object));
        return name != nullptr ? Utf8To1252(name) : std::string();
    }
    const char* name = g_mime_object_get_content_disposition_parameter(object, "filename");
    if (name == nullptr) name = g_mime_object_get_content_type_parameter(object, "name");
    return name != nullptr ? Utf8To1252(name) : std::string();
}

// The leaves of a message in order: text parts as text, everything else as attachments.
void Walk(GMimeObject* object, ReceivedMessage& out, int depth)
{
    // Deeper than any mail program nests; a crafted message goes no further.
    if (object == nullptr || depth > 32) return;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        const int count = g_mime_multipart_get_count(multipart);
        // Going down at once into each child keeps the leaves in message order. A multipart adds
        // no entry of its own.
        for (int i = 0; i < count; ++i) Walk(g_mime_multipart_get_part(multipart, i), out, depth + 1);
        return;
    }
    const bool text = GMIME_IS_TEXT_PART(object);
    const bool named = GMIME_IS_PART(object) && g_mime_part_get_filename(GMIME_PART(object));
    const bool attachment = GMIME_IS_PART(object) && g_mime_part_is_attachment(GMIME_PART(object));
    // Text counts as body only when it has no file name and is not marked as an attachment: a
    // text/plain part named "notes.txt" goes to the attachments.
    if (text && !named && !attachment) {
        GMimeContentType* type = g_mime_object_get_content_type(object);
        // Both calls return newly allocated strings, which Taken frees. The text arrives as UTF-8
        // whatever charset the part used, and is stored as cp1252.
        out.textParts.push_back({Taken(g_mime_content_type_get_mime_type(type)),
                                 Utf8To1252(Taken(g_mime_text_part_get_text(GMIME_TEXT_PART(object))))});
        for (char& c : out.textParts.back().contentType)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return;
    }
    if (GMIME_IS_PART(object) || GMIME_IS_MESSAGE_PART(object))
        out.attachments.push_back({FileNameOf(object), ContentOf(object)});
}

std::optional<DateTime> LocalDate(GDateTime* date)
{
    if (date == nullptr) return std::nullopt;
    GDateTime* local = g_date_time_to_local(date);
    if (local == nullptr) return std::nullopt;
    const std::optional<int32_t> day =
        DayNumberOf(g_date_time_get_year(local), g_date_time_get_month(local),
                    g_date_time_get_day_of_month(local));
    // The time becomes a fraction of the day: 18:00 is 64800 seconds, and 64800 / 86400 adds 0.75
    // to the day number.
    const double seconds = g_date_time_get_hour(local) * 3600.0 +
                           g_date_time_get_minute(local) * 60.0 + g_date_time_get_second(local);
    // Released before the day is checked, so that both returns below leave nothing behind.
    g_date_time_unref(local);
    if (!day) return std::nullopt;
    return *day + seconds / 86400.0;
}

}  // namespace

// Drops bytes below 0x20 and 0x7F and keeps the rest, cp1252 letters above 0x7F included. "Hi",
// CR, LF, "Bcc: x" becomes the single line "HiBcc: x". Tabs are dropped as well.
std::string HeaderSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) out += c;
    }
    return out;
}

std::optional<std::string> ComposeMessage(const OutgoingMessage& m, std::string& problem)
{
    InitGMimeOnce();
    Ref<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* msg = message.get();
    // The address lists belong to the message and are only borrowed, so they are filled in place
    // and not released.
    AddAddress(g_mime_message_get_from(msg), m.from);
    AddAddress(g_mime_message_get_reply_to(msg), m.from);
    for (const MailAddress& a : m.to) AddAddress(g_mime_message_get_to(msg), a);
    for (const MailAddress& a : m.cc) AddAddress(g_mime_message_get_cc(msg), a);
    g_mime_message_set_subject(msg, Header(m.subject).c_str(), nullptr);
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg, now);
    g_date_time_unref(now);
    // The temporary strings live until the end of the whole statement, so the pointers passed on
    // stay valid during the call.
    g_mime_message_set_message_id(
        msg, Taken(g_mime_utils_generate_message_id(DomainOf(m.from.address).c_str())).c_str());
    if (m.receipt) {
        Ref<InternetAddressList> receipt(internet_address_list_new());
        AddAddress(receipt.get(), *m.receipt);
        // This header is set as plain text, so the address is formatted first; TRUE asks for an
        // encoded form, which keeps a name with accents within ASCII.
        g_mime_object_set_header(GMIME_OBJECT(msg), "Disposition-Notification-To",
                                 Taken(internet_address_list_to_string(receipt.get(), nullptr, TRUE)).c_str(),
                                 nullptr);
    }

    Ref<GMimeObject> body(TextBody(m.bodyLines));
    // Without attachments the text is the whole message, with no multipart around it.
    if (m.attachments.empty()) {
        g_mime_message_set_mime_part(msg, body.get());
        return Written(GMIME_OBJECT(msg));
    }
    Ref<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
    // Added first, so that the text comes before the attachments.
    g_mime_multipart_add(mixed.get(), body.get());
    for (const OutgoingAttachment& a : m.attachments) {
        const std::optional<std::string> bytes = FileBytes(a.path);
        // One unreadable file gives up the whole message; nothing is sent with an attachment left
        // out.
        if (!bytes) {
            problem = "The file " + a.path.string() + " cannot be read.";
            return std::nullopt;
        }
        // The path's name is taken to cp1252 because AttachmentPart expects that and converts it
        // back to UTF-8.
        const std::string name = a.name.empty() ? Utf8To1252(a.path.filename().string()) : a.name;
        Ref<GMimeObject> part(AttachmentPart(*bytes, name));
        g_mime_multipart_add(mixed.get(), part.get());
    }
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(mixed.get()));
    return Written(GMIME_OBJECT(msg));
}

ReceivedMessage ParseMessage(std::string_view bytes)
{
    InitGMimeOnce();
    ReceivedMessage out;
    Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    GMimeMessage* msg = message.get();
    // Bytes that give no message yield an empty result, not an error.
    if (msg == nullptr) return out;

    InternetAddressList* from = g_mime_message_get_from(msg);
    // Only the first sender is shown. The list is borrowed from the message and is not released.
    if (from != nullptr && internet_address_list_length(from) > 0) {
        InternetAddress* first = internet_address_list_get_address(from, 0);
        const char* name = internet_address_get_name(first);
        std::string address;
        // A group of addresses is no mailbox and has no address to ask for.
        if (INTERNET_ADDRESS_IS_MAILBOX(first))
            address = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(first));
        const std::string shown = name != nullptr && *name != '\0'
                                      ? std::string(name) + " <" + address + ">"
                                      : address;
        // Cleaned after decoding, because an encoded header can hold control bytes that show up
        // only once it is decoded.
        out.from = HeaderSafe(Utf8To1252(shown));
    }
    if (const char* subject = g_mime_message_get_subject(msg))
        out.subject = HeaderSafe(Utf8To1252(subject));
    out.date = LocalDate(g_mime_message_get_date(msg));
    // A message without a body gives null here, which Walk accepts and adds nothing for.
    Walk(g_mime_message_get_mime_part(msg), out, 0);
    return out;
}

}  // namespace qel::mail

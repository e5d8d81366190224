// msg.cc -- msg_out and the direct writes to the log stream.
#include "core/msg.h"

#include <cstring>

#include "host/channel.h"

FILE *log_stream = stderr;
int debug_level = 0;
int origin_mode = 0;

// The host command's frame: "type \"KW_DLL: " before the text, the closing quote after it.
static const char type_head[] = "type \"KW_DLL: ";

namespace {

// What msg_gather holds back, and how many are alive.
const size_t GATHER_PIECE = 1 << 16;
std::string gathered;
int gathering = 0;

void put_log(const char *text)
{
    if (gathering == 0) {
        fputs(text, log_stream);
        return;
    }
    gathered += text;
    if (gathered.size() >= GATHER_PIECE)
        msg_write_gathered();
}

} // namespace

void msg_write_gathered()
{
    if (!gathered.empty())
        fwrite(gathered.data(), 1, gathered.size(), log_stream);
    gathered.clear();
}

msg_gather::msg_gather()
{
    gathering++;
}

msg_gather::~msg_gather()
{
    if (--gathering == 0)
        msg_write_gathered();
}

void msg_out(char *text, int level)
{
    if (debug_level < level)
        return;
    if (origin_mode == 0) {
        put_log(text);
        return;
    }
    if (origin_mode != 1)
        return;
    for (char *p = text; *p; p++) {
        if (*p == '\n')
            *p = ' ';
        else if (*p == '"')
            *p = '\'';
    }
    char cmd[HOST_CMD_SIZE];
    size_t head = sizeof type_head - 1;
    size_t room = HOST_CMD_SIZE - head - 2; // the closing quote and the terminator
    size_t len = strlen(text);
    if (len > room)
        len = room;
    memcpy(cmd, type_head, head);
    memcpy(cmd + head, text, len);
    cmd[head + len] = '"';
    cmd[head + len + 1] = '\0';
    host_send_command(cmd);
}

void log_write(const std::string &s)
{
    put_log(s.c_str());
}

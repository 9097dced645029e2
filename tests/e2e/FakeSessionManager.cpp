// A minimal X session manager for the end-to-end tests: accepts clients, asks each to save its
// state once (as a session manager does with every new client) and prints the restart style hint
// it sets. Stays until it is killed, since a client whose session manager goes away ends at once.
//
// Prints first the value for SESSION_MANAGER, then "RestartStyleHint=N" for each hint set, and
// "SaveYourselfDone" when a client has finished saving. Ends by itself after 300 s.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <vector>

namespace {

// Accepted ICE connections that the main loop polls after the listeners.
std::vector<IceConn> connections;

// Admits every host; used by SmsInitialize and by each listener.
Bool acceptAnyHost(char*) {
    return True;
}

Status registerClient(SmsConn conn, SmPointer, char* previousId) {
    // Any previous id is discarded, and each client gets a fresh id, or a fixed fallback when
    // SmsGenerateClientID returns null.
    std::free(previousId);
    char* id = SmsGenerateClientID(conn);
    SmsRegisterClientReply(conn, id != nullptr ? id : const_cast<char*>("horavex-test-client"));
    // A new client is asked to save at once: local state, no shutdown, no interaction.
    SmsSaveYourself(conn, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties) {
    for (int i = 0; i < count; ++i) {
        SmProp* p = properties[i];
        // Only a RestartStyleHint with exactly one non-empty value is printed, as the number of
        // its first byte.
        if (std::strcmp(p->name, SmRestartStyleHint) == 0 && p->num_vals == 1 &&
            p->vals[0].length >= 1) {
            std::printf("RestartStyleHint=%d\n", *static_cast<unsigned char*>(p->vals[0].value));
            std::fflush(stdout);
        }
        // Every property and then the array are freed, whether printed or not.
        SmFreeProperty(p);
    }
    std::free(properties);
}

void saveYourselfDone(SmsConn, SmPointer, Bool) {
    std::printf("SaveYourselfDone\n");
    // Flushed at once so that a test reading the pipe sees the line without waiting for the
    // buffer.
    std::fflush(stdout);
}

// Interaction and phase-2 requests are accepted as callbacks but do nothing.
void interactRequest(SmsConn, SmPointer, int) {}
void phase2Request(SmsConn, SmPointer) {}
void closeConnection(SmsConn conn, SmPointer, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    // Reasons are freed before the SM connection is cleaned up.
    SmsCleanUp(conn);
}
void deleteProperties(SmsConn, SmPointer, int count, char** names) {
    for (int i = 0; i < count; ++i) {
        std::free(names[i]);
    }
    std::free(names);
}
// Answers every property query with an empty list.
void getProperties(SmsConn conn, SmPointer) {
    SmsReturnProperties(conn, 0, nullptr);
}

// Runs for each new SM client: the mask names the callbacks in use, the table is filled, and
// returning 1 accepts the client.
Status newClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    // Zeroing the table leaves every manager-data pointer null.
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    // Capture-less lambdas convert to the plain function pointers the table expects.
    callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
    callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {
    };
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

} // namespace

int main() {
    char error[256];
    // Registers the SM protocol with newClient as the handler before any connection is accepted.
    if (!SmsInitialize("horavex-test", "1.0", newClient, nullptr, acceptAnyHost, sizeof error,
                       error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int count = 0;
    IceListenObj* listeners = nullptr;
    if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        IceSetHostBasedAuthProc(listeners[i], acceptAnyHost);
    }
    // Printed and flushed before the loop, so the test can start a client with it before any
    // connection arrives.
    char* ids = IceComposeNetworkIdList(count, listeners);
    std::printf("%s\n", ids);
    std::fflush(stdout);
    std::free(ids);

    // waited grows only when poll returns without events, so the 300,000 ms limit counts idle time
    // and busy passes do not advance it.
    for (int waited = 0; waited < 300'000;) {
        // Rebuilt on each pass with listeners first and connections in order, so fds[count + c]
        // matches connections[c].
        std::vector<pollfd> fds;
        for (int i = 0; i < count; ++i) {
            fds.push_back({IceGetListenConnectionNumber(listeners[i]), POLLIN, 0});
        }
        for (IceConn conn : connections) {
            fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
        }
        // A poll error is treated like a 100 ms timeout.
        if (::poll(fds.data(), fds.size(), 100) <= 0) {
            waited += 100;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            if (fds[static_cast<std::size_t>(i)].revents & POLLIN) {
                IceAcceptStatus status;
                IceConn conn = IceAcceptConnection(listeners[i], &status);
                if (conn == nullptr) {
                    continue;
                }
                IceConnectStatus state;
                // Drives the new connection until ICE setup ends; an I/O error leaves it not
                // accepted, and it is then closed.
                while ((state = IceConnectionStatus(conn)) == IceConnectPending) {
                    if (IceProcessMessages(conn, nullptr, nullptr) == IceProcessMessagesIOError) {
                        break;
                    }
                }
                if (state == IceConnectAccepted) {
                    connections.push_back(conn);
                } else {
                    IceCloseConnection(conn);
                }
            }
        }
        for (std::size_t c = 0; c < connections.size(); ++c) {
            // POLLHUP is included so that a peer that hung up is processed and its I/O error is
            // seen.
            if (fds[static_cast<std::size_t>(count) + c].revents & (POLLIN | POLLHUP)) {
                if (IceProcessMessages(connections[c], nullptr, nullptr) ==
                    IceProcessMessagesIOError) {
                    IceCloseConnection(connections[c]);
                    connections.erase(connections.begin() + static_cast<long>(c));
                    // Stops the scan because erase shifts later connections off their fds entries;
                    // they are handled on the next pass.
                    break;
                }
            }
        }
    }
    return 0;
}

"""Ending a listening socket that a thread of its own waits in accept on."""

import socket


def stop_listening(sock, acceptor):
    """Wakes the thread blocked in sock.accept(), waits for it to leave, and
    only then closes the socket. A close alone does not wake accept on
    Linux: the thread goes on waiting on the socket, and once the number of
    the descriptor is taken by a socket opened after it (the next test's
    server), that thread accepts the next test's connections and answers
    them with this server's script. shutdown makes accept fail at once."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    acceptor.join(5)
    sock.close()

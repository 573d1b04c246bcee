"""The peers the tests talk to, one module per kind:

  feed         a real WebSocket feed (python3-websockets) on a thread, a
               script of messages per connection
  raw          a TCP server that answers each request head with bytes of
               the test's, for handshakes that go wrong
  frames       a server on bare sockets that upgrades correctly and then
               plays raw frames, and the helpers that build them
  handshake    the upgrade's key and accept, for the peers that answer it
               by hand

and the servers run as processes of their own, each printing where it
listens on its first line (python3 -m peers.<name>, with tests/e2e on
PYTHONPATH):

  feed_server  python3-websockets, what a connection gets chosen by its
               path (the WebSocket client's and the feed's C++ tests)
  raw_server   just enough WebSocket to misbehave, chosen by the path
               (the C++ dial and protocol tests)

bench/silent_feed.py runs a feed of this package that only holds.
"""

"""The shop side of script/bench soak: two clients fill carts, change them and buy them through
nginx while wrk runs the rest of the mix; a small HTTP server counts the requests of the engine's
triggers. Purchases are paced (one every PACE seconds at most) so that the mail thread, which
sends one message a second, keeps up. When the clients are done the file DONE is created; the
script then waits for the mail queue to drain and accounts for every order and every mail:

  - each purchase a client saw succeed has its order file, whole; no order file is unexpected;
  - each order got exactly one confirmation in the mailbox (demo/mailbox.py's NNNN.eml files).

While the file PAUSE exists the clients finish what they are doing and wait.
Prints the figures; exits 1 when anything is missing, doubled or failed.

usage: python3 soak_checkout.py URL SECONDS TRIGGER_PORT ORDERS QUEUE MAILBOX PAUSE DONE
"""
import http.client
import http.server
import os
import random
import sys
import threading
import time
import urllib.parse

url, seconds, trigger_port, orders_dir, queue_dir, mailbox, pause_file, done_file = sys.argv[1:9]
seconds = float(seconds)
pace = 1.5
target = urllib.parse.urlsplit(url)

lock = threading.Lock()
seen = {}  # order -> item count
counts = {"changes": 0, "errors": 0, "ticks": 0}
problems = []
next_purchase = [time.monotonic()]


class Ticks(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with lock:
            counts["ticks"] += 1
        body = b"fired"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def get(connection, page, **query):
    connection.request("GET", target.path + "/" + page + "?" + urllib.parse.urlencode(query))
    answer = connection.getresponse()
    body = answer.read().decode("latin-1").strip()
    if answer.status != 200:
        raise RuntimeError("%s answered %d: %s" % (page, answer.status, body[:200]))
    return body


def problem(text):
    with lock:
        counts["errors"] += 1
        if len(problems) < 20:
            problems.append(text)


def client(seed, deadline):
    rnd = random.Random(seed)
    connection = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
    cart, items = "", 0
    while time.monotonic() < deadline:
        if os.path.exists(pause_file):
            time.sleep(0.1)
            continue
        try:
            if not cart:
                cart, items = get(connection, "soak-new.html"), 0
                if not cart.isdigit():
                    problem("new cart answered %r" % cart)
                    cart = ""
                    continue
            with lock:
                buy = items >= 2 and time.monotonic() >= next_purchase[0]
                if buy:
                    next_purchase[0] = time.monotonic() + pace
            if buy:
                body = get(connection, "soak-buy.html", c=cart)
                if body != "ordered %s items %d" % (cart, items):
                    problem("buying %s answered %r" % (cart, body))
                else:
                    with lock:
                        seen[cart] = items
                cart = ""
                continue
            if items > 0 and (items >= 5 or rnd.random() < 0.3):
                body = get(connection, "soak-remove.html", c=cart)
                items -= 1
            else:
                body = get(connection, "soak-add.html", c=cart, s="P%d" % rnd.randint(1, 3),
                           q=rnd.randint(1, 9))
                items += 1
            with lock:
                counts["changes"] += 1
            if body != "items %d" % items:
                problem("cart %s answered %r, not %d items" % (cart, body, items))
                cart = ""
            time.sleep(0.05)
        except Exception as e:  # a failed request is an error of the soak, not of the script
            problem("%s: %s" % (type(e).__name__, e))
            connection.close()
            connection = http.client.HTTPConnection(target.hostname, target.port, timeout=30)
            cart = ""
            time.sleep(0.5)


server = http.server.ThreadingHTTPServer(("127.0.0.1", int(trigger_port)), Ticks)
threading.Thread(target=server.serve_forever, daemon=True).start()
deadline = time.monotonic() + seconds
clients = [threading.Thread(target=client, args=(i, deadline)) for i in range(2)]
for t in clients:
    t.start()
for t in clients:
    t.join()
ticks_at_end = counts["ticks"]
open(done_file, "w").close()

# The mail thread sends one message a second: wait for the queue to drain.
drain_deadline = time.monotonic() + 60 + 2 * pace
while time.monotonic() < drain_deadline:
    if not any(n.lower().endswith("done") for n in os.listdir(queue_dir)):
        break
    time.sleep(0.5)
time.sleep(1)
queued = [n for n in os.listdir(queue_dir)]

failed = False
orders = set(n for n in os.listdir(orders_dir) if not n.startswith("."))
missing = sorted(set(seen) - orders)
unexpected = sorted(orders - set(seen))
incomplete = []
for name in orders:
    with open(os.path.join(orders_dir, name), "rb") as f:
        text = f.read()
    if not text.startswith(b"H\t") or not text.endswith(b"\n") or b"\nL\t" not in text:
        incomplete.append(name)
delivered = {}
for name in os.listdir(mailbox):
    if not name.endswith(".eml"):
        continue
    with open(os.path.join(mailbox, name), "rb") as f:
        head = f.read(4096).decode("latin-1")
    for line in head.split("\r\n"):
        if line.startswith("X-Envelope-To: "):
            for to in line[15:].split(", "):
                delivered[to] = delivered.get(to, 0) + 1
mail_missing = [o for o in seen if delivered.get("o%s@shop.example" % o, 0) == 0]
mail_twice = [to for to, n in delivered.items() if n > 1]
mail_stray = [to for to in delivered if to[1:].split("@")[0] not in seen]

print("checkout: %d purchases, %d cart changes, %d errors" %
      (len(seen), counts["changes"], counts["errors"]))
for p in problems:
    print("  " + p)
print("orders: %d files for %d purchases seen; missing %d, unexpected %d, incomplete %d" %
      (len(orders), len(seen), len(missing), len(unexpected), len(incomplete)))
print("mail: %d delivered for %d orders; missing %d, twice %d, without an order %d; "
      "left in the queue %d" % (sum(delivered.values()), len(seen), len(mail_missing),
                                len(mail_twice), len(mail_stray), len(queued)))
print("triggers: %d firings in %.0f s" % (ticks_at_end, seconds))
for label, items in (("missing order", missing), ("unexpected order", unexpected),
                     ("incomplete order", incomplete), ("no mail for", mail_missing),
                     ("mailed twice", mail_twice), ("mail without order", mail_stray),
                     ("left in queue", queued)):
    if items:
        failed = True
        print("  %s: %s" % (label, " ".join(sorted(items)[:10])))
if counts["errors"] or not seen or ticks_at_end < seconds / 2:
    failed = True
server.shutdown()
sys.exit(1 if failed else 0)

#!/usr/bin/python3
"""The demo shop as its visitors use it: headless Chromium, driven through Debian's chromium-driver
and python3-selenium, against the demo that script/demo serves through nginx.

It searches and pages through the catalogue, puts three products in the basket, changes a
quantity, checks out once with a card number that fails the card check and once with a good one,
finds the order file and the confirmation mail, sends the contact form, and signs in to the back
office, where the order and the message are listed; the "what's new" page must have been built by
the engine's trigger. Screenshots of the catalogue, the basket and the order page go to the
output folder (--out, default build/browser-test). A failure names its step and shows what the page said.

Without chromium, chromium-driver or python3-selenium it says why and reports success (skipped).

usage: tests/browser/shop_test.py [--build DIR] [--out DIR]
"""
import argparse
import base64
import contextlib
import glob
import os
import re
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
GOOD_CARD = "4111 1111 1111 1111"
BAD_CARD = "4111 1111 1111 1112"  # a Visa number whose check digit is wrong
CUSTOMER = {"name": "Ann Example", "email": "ann@example.com", "address": "1 High Street",
            "zip": "12345", "city": "Springfield", "country": "Testland",
            "expmonth": "12", "expyear": "2031"}


class StepFailed(Exception):
    pass


def skip_reason():
    for path, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
        if not os.access(path, os.X_OK):
            return "%s is missing (Debian package %s)" % (path, package)
    try:
        import selenium  # noqa: F401
    except ImportError:
        return "the Python module selenium is missing (Debian package python3-selenium)"
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Demo:
    """script/demo in a session of its own, on a fresh run folder, with an administrator whose
    password only this test knows."""

    def __init__(self, build):
        self.run = tempfile.mkdtemp(prefix="vantix-shop-")
        self.port = free_port()
        self.password = secrets.token_urlsafe(12)
        env = dict(os.environ, VANTIX_ADMIN_PASSWORD=self.password,
                   VANTIX_PASSWD=os.path.join(build, "vantix_passwd"))
        subprocess.run([os.path.join(ROOT, "script/admin-user"), os.path.join(self.run, "engine")],
                       env=env, check=True, stdout=subprocess.DEVNULL)
        env["VANTIX_BINARY"] = os.path.join(build, "vantix")
        self.log = open(os.path.join(self.run, "demo.log"), "wb")
        self.process = subprocess.Popen(["bash", os.path.join(ROOT, "script/demo"), self.run,
                                         str(self.port)], env=env, stdout=self.log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.url = "http://127.0.0.1:%d" % self.port
        deadline = time.time() + 20
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise StepFailed("the demo stopped at once:\n" + self.log_text())
            with contextlib.suppress(OSError):
                if fetch(self.url + "/")[0] == 200:
                    break
            time.sleep(0.1)
        else:
            raise StepFailed("the demo did not answer within 20 s:\n" + self.log_text())

    def served_from(self):
        """The run folder the engine really uses (a copy when the clone is private to root)."""
        staged = os.path.join(self.run, "staged-at")
        if os.path.exists(staged):
            with open(staged) as f:
                return f.read().strip()
        return self.run

    def log_text(self):
        self.log.flush()
        with open(os.path.join(self.run, "demo.log"), errors="replace") as f:
            return f.read()

    def stop(self):
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.process.pid, signal.SIGTERM)
        with contextlib.suppress(subprocess.TimeoutExpired):
            self.process.wait(timeout=10)
        self.log.close()
        served = self.served_from()
        if served != self.run:
            shutil.rmtree(served, ignore_errors=True)
        shutil.rmtree(self.run, ignore_errors=True)


def fetch(url, auth=None):
    """(status, body) of a GET that goes to 127.0.0.1 directly, whatever the proxy settings."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    request = urllib.request.Request(url)
    if auth:
        request.add_header("Authorization", "Basic " + base64.b64encode(auth.encode()).decode())
    try:
        with opener.open(request, timeout=10) as answer:
            return answer.status, answer.read().decode("utf-8", "replace")
    except urllib.error.HTTPError as error:
        return error.code, error.read().decode("utf-8", "replace")


def start_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                     "--no-proxy-server", "--window-size=1280,1000", "--lang=en"):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


class ShopTest:
    def __init__(self, browser, demo, out):
        self.browser = browser
        self.demo = demo
        self.out = out
        self.current = None

    @contextlib.contextmanager
    def step(self, name):
        self.current = name
        started = time.time()
        yield
        print("  ok  %-48s %5.1f s" % (name, time.time() - started), flush=True)

    # Helpers on the current page.
    def open(self, path):
        self.browser.get(self.demo.url + path)

    def find(self, css, timeout=10):
        from selenium.webdriver.common.by import By
        from selenium.webdriver.support import expected_conditions as ec
        from selenium.webdriver.support.ui import WebDriverWait
        try:
            return WebDriverWait(self.browser, timeout).until(
                ec.presence_of_element_located((By.CSS_SELECTOR, css)))
        except Exception:
            raise StepFailed("no element %s on %s" % (css, self.browser.current_url))

    def all(self, css):
        from selenium.webdriver.common.by import By
        return self.browser.find_elements(By.CSS_SELECTOR, css)

    def text(self, css):
        return self.find(css).text

    def expect(self, condition, message):
        if not condition:
            raise StepFailed(message)

    def submit_and_wait(self, element, then_css):
        """Clicks `element` and waits until the next page shows `then_css`."""
        from selenium.common.exceptions import WebDriverException
        from selenium.webdriver.support.ui import WebDriverWait

        def gone(_):
            # During the navigation the browser may answer that the node belongs
            # to no document rather than that it is stale: both mean it is gone.
            try:
                element.is_enabled()
                return False
            except WebDriverException:
                return True

        element.click()
        WebDriverWait(self.browser, 10).until(gone)
        return self.find(then_css)

    def fill(self, values):
        for field, value in values.items():
            box = self.find("#" + field)
            box.clear()
            box.send_keys(value)

    def screenshot(self, name):
        path = os.path.join(self.out, name)
        self.browser.save_screenshot(path)
        return path

    def amount(self, css):
        return float(self.text(css).lstrip("€"))

    # The visit.
    def run(self):
        with self.step("search the catalogue and page through it"):
            self.open("/")
            box = self.find("header input[name=q]")
            box.send_keys("oak")
            found = self.submit_and_wait(box.find_element("xpath", "../button"), "#found")
            match = re.match(r"(\d+) products found, showing 1 to 12", found.text)
            self.expect(match and int(match.group(1)) > 12,
                        "the search for oak should fill more than one page: " + found.text)
            names = [a.text for a in self.all(".card .product-link")]
            self.expect(len(names) == 12 and all("Oak" in n for n in names),
                        "page 1 should list 12 oak products: %s" % names)
            self.submit_and_wait(self.find("a[rel=next]"), "#found")
            self.expect("showing 13 to" in self.text("#found"),
                        "the next page should start at 13: " + self.text("#found"))
            second = [a.text for a in self.all(".card .product-link")]
            self.expect(second and not set(second) & set(names),
                        "page 2 should show other products than page 1")
            self.submit_and_wait(self.find(".sorts a[href$='sort=price']"), "#found")
            prices = [float(p.text.lstrip("€")) for p in self.all(".card .price")]
            self.expect(prices == sorted(prices), "sorted by price, but: %s" % prices)
            self.screenshot("catalogue.png")

        with self.step("add three products to the basket"):
            cheapest = self.all(".card .product-link")[0].text
            self.submit_and_wait(self.all(".card button")[0], "#basket")
            self.open("/search.html?cat=Garden&sort=name")
            product = self.find(".card .product-link")
            garden = product.text
            self.submit_and_wait(product, "#add")
            self.expect(self.text("h1") == garden, "the product page should show " + garden)
            self.submit_and_wait(self.find("#add"), "#basket")
            self.open("/product.html?sku=BO-1201")
            book = self.text("h1")
            self.submit_and_wait(self.find("#add"), "#basket")
            rows = self.all("#basket input[name^=qty]")
            self.expect(len(rows) == 3, "the basket should hold 3 lines, not %d" % len(rows))
            basket = self.text("#basket")
            for name in (cheapest, garden, book):
                self.expect(name in basket, "%s is missing from the basket" % name)
            self.expect(self.text("#basket-link") == "Basket (3)",
                        "the header should count 3: " + self.text("#basket-link"))

        with self.step("change a quantity"):
            before = self.amount("#subtotal")
            quantity = self.find("input[name=qty1]")
            price = float(quantity.find_element("xpath", "../../td[2]").text.lstrip("€"))
            quantity.clear()
            quantity.send_keys("3")
            self.submit_and_wait(self.find("#update"), "#basket")
            self.expect(self.find("input[name=qty1]").get_attribute("value") == "3",
                        "the first line's quantity should now be 3")
            after = self.amount("#subtotal")
            self.expect(abs(after - before - 2 * price) < 0.005,
                        "the subtotal should grow by twice %.2f: %.2f -> %.2f"
                        % (price, before, after))
            total = self.amount("#subtotal") + self.amount("#tax") + self.amount("#shipping")
            self.expect(abs(total - self.amount("#total")) < 0.005,
                        "subtotal, tax and shipping should add up to the total")
            self.screenshot("basket.png")
            self.grand_total = self.text("#total")

        with self.step("check out with a card number that fails the check"):
            self.submit_and_wait(self.find("#checkout"), "#checkout-form")
            self.fill(dict(CUSTOMER, cardnumber=BAD_CARD))
            problem = self.submit_and_wait(self.find("#buy"), "#problem").text
            self.expect("card number is not valid" in problem, "expected a card error: " + problem)
            self.expect(self.find("#name").get_attribute("value") == CUSTOMER["name"],
                        "the form should keep what was typed")

        with self.step("check out with a good card"):
            self.fill({"cardnumber": GOOD_CARD})
            self.submit_and_wait(self.find("#buy"), "#confirmation")
            self.order = self.text("#order-number")
            self.expect(re.fullmatch(r"\d+(_\d{8}-\d{6})?", self.order),
                        "odd order number " + self.order)
            self.expect(self.grand_total in self.text("#order"),
                        "the order should total %s" % self.grand_total)
            self.screenshot("order.png")
            self.expect(self.text("#basket-link") == "Basket (0)",
                        "the basket should be empty after the order")

        served = self.demo.served_from()
        with self.step("find the order file"):
            path = os.path.join(served, "engine", "Globals", "Orders", self.order)
            self.expect(os.path.exists(path), "no order file " + path)
            with open(path, errors="replace") as f:
                lines = f.read().splitlines()
            self.expect(lines[0].startswith("H\t") and CUSTOMER["email"] in lines[0],
                        "the order's header line lacks the customer: " + lines[0][:200])
            self.expect(len([l for l in lines if l.startswith("L\t")]) == 3,
                        "the order should have 3 line items")
            self.expect(GOOD_CARD.replace(" ", "") not in lines[0] and "_VNTX_OFS_" in lines[0],
                        "the card number should be stored encrypted")

        with self.step("receive the confirmation mail"):
            mail = self.wait_for_mail(served, "Subject: Your order " + self.order)
            self.expect("X-Envelope-To: " + CUSTOMER["email"] in mail,
                        "the confirmation should go to the customer:\n" + mail[:500])
            self.expect(self.grand_total.lstrip("€") in mail, "the mail should state the total")

        with self.step("send the contact form"):
            self.open("/contact.html")
            self.fill({"name": "Bo <Tester>", "email": "bo@example.com",
                       "subject": "Where is my <b>teapot</b>?",
                       "message": "Hello & thanks,\nBo"})
            sent = self.submit_and_wait(self.find("#send"), "#sent").text
            number = re.search(r"number (\d+)", sent)
            self.expect(number, "the page should give the message's number: " + sent)
            mail = self.wait_for_mail(served, "Contact form message " + number.group(1))
            self.expect("X-Envelope-To: owner@shop.example" in mail,
                        "the message should be mailed to the owner")

        with self.step("sign in to the back office"):
            status, _ = fetch(self.demo.url + "/backoffice.html")
            self.expect(status == 401, "without a password the back office answers %d" % status)
            status, _ = fetch(self.demo.url + "/backoffice.html", "admin:wrong")
            self.expect(status == 401, "with a wrong password the back office answers %d" % status)
            credentials = base64.b64encode(("admin:" + self.demo.password).encode()).decode()
            self.browser.execute_cdp_cmd("Network.enable", {})
            self.browser.execute_cdp_cmd("Network.setExtraHTTPHeaders",
                                         {"headers": {"Authorization": "Basic " + credentials}})
            self.open("/backoffice.html")
            orders = self.text("#orders")
            self.expect(self.order in orders and CUSTOMER["name"] in orders,
                        "the order should be listed:\n" + orders)
            self.expect("VISA ending in 1111" in orders, "the card should show only its end")
            messages = self.text("#messages")
            self.expect("Where is my <b>teapot</b>?" in messages,
                        "the message should be listed, escaped:\n" + messages)
            self.browser.execute_cdp_cmd("Network.setExtraHTTPHeaders", {"headers": {}})

        with self.step("find the shop's tables and fragments not served"):
            for path in ("/products.db", "/Formulas.db", "/static/products.db", "/shop.inc"):
                status, _ = fetch(self.demo.url + path)
                self.expect(status == 403, "%s answered %d, not 403" % (path, status))

        with self.step("see the what's-new page built by the trigger"):
            deadline = time.time() + 15
            while time.time() < deadline:
                self.open("/whatsnew.html")
                if self.all("#rebuilt"):
                    break
                time.sleep(0.5)
            self.expect(self.all("#rebuilt"), "the trigger did not build the list within 15 s")
            self.expect(len(self.all(".card")) == 12, "the list should show 12 products")

    def wait_for_mail(self, served, marker, seconds=20):
        deadline = time.time() + seconds
        while time.time() < deadline:
            for path in sorted(glob.glob(os.path.join(served, "mail", "*.eml"))):
                with open(path, errors="replace") as f:
                    text = f.read()
                if marker.lower() in text.lower():  # header names keep the template's case
                    return text
            time.sleep(0.2)
        raise StepFailed("no mail with %r within %d s" % (marker, seconds))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--out", default=None)
    args = parser.parse_args()
    build = os.path.realpath(args.build)
    out = os.path.realpath(args.out or os.path.join(build, "browser-test"))

    reason = skip_reason()
    if reason:
        print("browser test skipped: " + reason)
        return 0
    for binary in ("vantix", "vantix_passwd"):
        if not os.access(os.path.join(build, binary), os.X_OK):
            print("browser test: %s/%s is missing (build it first)" % (build, binary))
            return 1
    os.makedirs(out, exist_ok=True)

    started = time.time()
    demo = browser = test = None
    try:
        demo = Demo(build)
        browser = start_browser()
        test = ShopTest(browser, demo, out)
        test.run()
    except Exception as error:  # every failure is reported with its step and the page
        step = test.current if test else "start the demo and the browser"
        print("browser test FAILED at step: %s\n  %s: %s" % (step, type(error).__name__, error))
        if browser:
            with contextlib.suppress(Exception):
                print("  page: " + browser.current_url)
                print("  the page said:\n" +
                      browser.find_element("tag name", "body").text[:3000])
                print("  screenshot: " + test.screenshot("failure.png"))
        if demo:
            print("  demo log:\n" + demo.log_text()[-2000:])
        return 1
    finally:
        if browser:
            browser.quit()
        if demo:
            demo.stop()
    print("browser test passed in %.1f s; screenshots in %s" % (time.time() - started, out))
    return 0


if __name__ == "__main__":
    sys.exit(main())

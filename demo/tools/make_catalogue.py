#!/usr/bin/python3
"""Writes the demo shop's catalogue (demo/site/products.db) to standard output.

The table is committed; run this again only to change the catalogue:
    demo/tools/make_catalogue.py > demo/site/products.db
The output depends on nothing but this file (a fixed seed), so it is the same on every machine.
"""
import random

CATEGORIES = {
    "Kitchen": (["Kettle", "Teapot", "Skillet", "Colander", "Whisk", "Ladle", "Cutting Board",
                 "Salad Bowl", "Pepper Mill", "Bread Tin"], 3.5, 120),
    "Garden": (["Trowel", "Watering Can", "Pruner", "Planter", "Rake", "Seed Tray", "Hose Reel",
                "Bird Feeder", "Kneeler", "Cloche"], 2.5, 90),
    "Workshop": (["Hammer", "Chisel Set", "Hand Saw", "Spirit Level", "Clamp", "Screwdriver Set",
                  "Tape Measure", "Workbench Vice", "Mallet", "File Set"], 4, 160),
    "Office": (["Notebook", "Fountain Pen", "Desk Lamp", "Letter Tray", "Stapler", "Pencil Case",
                "Desk Organiser", "Bookends", "Paper Knife", "Ink Bottle"], 2, 75),
    "Books": (["Field Guide", "Cookbook", "Atlas", "Sketchbook", "Almanac", "Puzzle Book",
               "Star Chart", "Travel Journal", "Recipe Cards", "Map Set"], 5, 45),
    "Outdoor": (["Lantern", "Flask", "Picnic Blanket", "Camp Stool", "Compass", "Rucksack",
                 "Hammock", "Folding Cup", "Trail Stick", "Rain Poncho"], 4, 140),
}
MATERIALS = ["Copper", "Oak", "Enamel", "Brass", "Linen", "Walnut", "Steel", "Ceramic",
             "Cork", "Ash", "Slate", "Wool", "Bamboo", "Pewter", "Cedar"]
STYLES = ["Classic", "Compact", "Heritage", "Nordic", "Everyday", "Deluxe", "Travel", "Studio"]
QUALITIES = ["hand-finished", "made to last", "light and sturdy", "easy to clean",
             "a customer favourite", "sold in small batches", "gift-boxed", "made from recycled stock"]
USES = ["for daily use", "for the weekend", "for beginners and experts alike", "for small spaces",
        "for long trips", "for the whole family", "for careful work", "for a tidy desk"]


def main():
    rng = random.Random(21)
    print("SKU\tname\tcategory\tprice\ttaxable\tcanEmail\tunitShipCost\tadded\tdescription")
    number = 1000
    for category, (nouns, low, high) in CATEGORIES.items():
        names = set()
        while len(names) < 50:
            names.add(f"{rng.choice(STYLES)} {rng.choice(MATERIALS)} {rng.choice(nouns)}")
        for name in sorted(names):
            number += 1
            sku = f"{category[:2].upper()}-{number}"
            price = round(rng.uniform(low, high) * 4) / 4 - 0.05
            taxable = "F" if category == "Books" else "T"
            ship = "1.5" if price > 100 else "0"
            added = f"2026-{rng.randint(1, 11):02d}-{rng.randint(1, 28):02d}"
            words = name.split()
            description = (f"A {words[0].lower()} {' '.join(words[1:]).lower()}, "
                           f"{rng.choice(QUALITIES)}, {rng.choice(USES)}.")
            print(f"{sku}\t{name}\t{category}\t{price:.2f}\t{taxable}\tF\t{ship}\t{added}\t{description}")


if __name__ == "__main__":
    main()

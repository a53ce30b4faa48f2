-- A small shop: customers, products, their orders and the items of each order.
-- Every row is computed, so the database is the same on every machine:
--   sqlite3 shop.db < shop.sql
PRAGMA foreign_keys = ON;
BEGIN;

CREATE TABLE customers (
    id      INTEGER PRIMARY KEY,
    name    TEXT NOT NULL,
    city    TEXT NOT NULL,
    email   TEXT NOT NULL UNIQUE,
    since   TEXT NOT NULL          -- date the customer first ordered, YYYY-MM-DD
);

CREATE TABLE products (
    id       INTEGER PRIMARY KEY,
    name     TEXT NOT NULL UNIQUE,
    category TEXT NOT NULL,
    price    REAL NOT NULL CHECK (price > 0),
    in_stock INTEGER NOT NULL
);

CREATE TABLE orders (
    id          INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL REFERENCES customers(id),
    ordered     TEXT NOT NULL,     -- YYYY-MM-DD
    paid        INTEGER NOT NULL DEFAULT 0,
    note        TEXT               -- mostly empty
);

CREATE TABLE order_items (
    order_id   INTEGER NOT NULL REFERENCES orders(id),
    product_id INTEGER NOT NULL REFERENCES products(id),
    quantity   INTEGER NOT NULL CHECK (quantity > 0),
    unit_price REAL NOT NULL,
    PRIMARY KEY (order_id, product_id)
);

CREATE TEMP TABLE first_names(n INTEGER PRIMARY KEY, v TEXT);
INSERT INTO first_names(v) VALUES
    ('Anna'), ('Boris'), ('Clara'), ('David'), ('Elena'), ('Felix'), ('Greta'), ('Hugo'),
    ('Irina'), ('Jonas'), ('Katya'), ('Lars'), ('Maria'), ('Nikolai'), ('Olga'), ('Pavel');
CREATE TEMP TABLE last_names(n INTEGER PRIMARY KEY, v TEXT);
INSERT INTO last_names(v) VALUES
    ('Adler'), ('Berg'), ('Chen'), ('Dahl'), ('Eriksen'), ('Fischer'), ('Gruber'),
    ('Hansen'), ('Ivanova'), ('Jansen'), ('Keller');
CREATE TEMP TABLE cities(n INTEGER PRIMARY KEY, v TEXT);
INSERT INTO cities(v) VALUES
    ('Berlin'), ('Kraków'), ('Lyon'), ('Malmö'), ('Porto'), ('Riga'), ('Tallinn');

-- 120 customers.
WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 120)
INSERT INTO customers(id, name, city, email, since)
SELECT i,
       (SELECT v FROM first_names WHERE n = 1 + i % 16) || ' ' ||
       (SELECT v FROM last_names WHERE n = 1 + (i * 7) % 11),
       (SELECT v FROM cities WHERE n = 1 + (i * 3) % 7),
       'customer' || i || '@example.com',
       date('2021-01-01', '+' || ((i * 53) % 900) || ' days')
FROM c;

-- 40 products in five categories.
CREATE TEMP TABLE kinds(n INTEGER PRIMARY KEY, category TEXT, noun TEXT);
INSERT INTO kinds(category, noun) VALUES
    ('tea', 'Tea'), ('coffee', 'Coffee'), ('bakery', 'Cake'), ('kitchen', 'Mug'),
    ('books', 'Cookbook');
CREATE TEMP TABLE adjectives(n INTEGER PRIMARY KEY, v TEXT);
INSERT INTO adjectives(v) VALUES
    ('Green'), ('Black'), ('Smoky'), ('Sweet'), ('Large'), ('Small'), ('Classic'), ('Winter');

WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < 40)
INSERT INTO products(id, name, category, price, in_stock)
SELECT i,
       (SELECT v FROM adjectives WHERE n = 1 + (i - 1) / 5) || ' ' ||
       (SELECT noun FROM kinds WHERE n = 1 + (i - 1) % 5),
       (SELECT category FROM kinds WHERE n = 1 + (i - 1) % 5),
       round(1.5 + ((i * 37) % 60) * 0.75, 2),
       (i * 29) % 120
FROM p;

-- 300 orders, spread over the customers and two years.
WITH RECURSIVE o(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM o WHERE i < 300)
INSERT INTO orders(id, customer_id, ordered, paid, note)
SELECT i,
       1 + (i * 47) % 120,
       date('2023-01-01', '+' || ((i * 11) % 730) || ' days'),
       CASE WHEN i % 7 = 0 THEN 0 ELSE 1 END,
       CASE WHEN i % 25 = 0 THEN 'gift wrap' WHEN i % 41 = 0 THEN 'call before delivery' END
FROM o;

-- One to four items per order, each a different product.
WITH RECURSIVE
    o(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM o WHERE i < 300),
    k(j) AS (SELECT 0 UNION ALL SELECT j + 1 FROM k WHERE j < 3)
INSERT INTO order_items(order_id, product_id, quantity, unit_price)
SELECT o.i,
       1 + (o.i * 13 + k.j * 11) % 40,
       1 + (o.i + k.j * 3) % 5,
       (SELECT price FROM products WHERE id = 1 + (o.i * 13 + k.j * 11) % 40)
FROM o JOIN k ON k.j <= o.i % 4;

CREATE INDEX orders_by_customer ON orders(customer_id);
CREATE INDEX items_by_product ON order_items(product_id);

CREATE VIEW order_totals AS
SELECT orders.id AS order_id,
       customers.name AS customer,
       orders.ordered,
       sum(order_items.quantity * order_items.unit_price) AS total
FROM orders
JOIN customers ON customers.id = orders.customer_id
JOIN order_items ON order_items.order_id = orders.id
GROUP BY orders.id;

COMMIT;

-- A custom-data merge in one call: the account's row is locked first, so merges of one account
-- from several instances take turns and the entry count is read after the lock (each statement of
-- a function sees what was committed before it), then the entries are upserted. False, writing
-- nothing, when the account would hold more than max_entries; NULL when the account is gone.
CREATE FUNCTION rf_merge_data(account BIGINT, keys TEXT[], vals INTEGER[], max_entries INTEGER)
RETURNS BOOLEAN LANGUAGE plpgsql AS $$
DECLARE
  others BIGINT;
BEGIN
  PERFORM 1 FROM accounts WHERE id = account FOR UPDATE;
  IF NOT FOUND THEN
    RETURN NULL;
  END IF;
  SELECT count(*) INTO others FROM account_data d WHERE d.account_id = account AND NOT (d.key = ANY(keys));
  IF others + cardinality(keys) > max_entries THEN
    RETURN false;
  END IF;
  INSERT INTO account_data(account_id, key, value)
    SELECT account, k, v FROM unnest(keys, vals) AS t(k, v)
    ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value;
  RETURN true;
END
$$;
